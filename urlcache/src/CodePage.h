#pragma once
// The library's texts are in the system code page, GB18030 (GBK's bytes for
// every GBK character, four bytes for every other one, so no name is lost);
// file names on disk are UTF-8. These convert where a path meets the file
// system.

#include <string>
#include <string_view>

namespace tavikon::urlcache {

// True when every byte is ASCII: such text is the same in both.
bool IsAscii(std::string_view text);
// A byte sequence that is no GB18030 character becomes U+FFFD.
std::string Gb18030ToUtf8(std::string_view gb18030);
// Bytes that are not UTF-8 become "?".
std::string Utf8ToGb18030(std::string_view utf8);

}  // namespace tavikon::urlcache
