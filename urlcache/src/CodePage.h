#pragma once
// The library's texts are GBK, the system code page; file names on disk are
// UTF-8. These convert where a path meets the file system.

#include <string>
#include <string_view>

namespace tavikon::urlcache {

// A byte sequence that is not valid GBK becomes U+FFFD.
std::string GbkToUtf8(std::string_view gbk);
// A character GBK lacks, or bytes that are not UTF-8, become "?".
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace tavikon::urlcache
