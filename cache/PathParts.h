#pragma once
// The two parts of a GB18030 path that the pages show and test: the file-name part
// and the extension. Paths are POSIX paths, so only "/" separates folders (a
// backslash or colon is an ordinary file-name character). The second byte of
// a double-byte character never counts as a delimiter.

#include <string_view>

namespace tavikon {

// The text after the last "/"; the whole text when it has none.
std::string_view FileNamePart(std::string_view path);

// From the last "." to the end, the dot included, when that dot comes after
// the last "/"; otherwise empty.
std::string_view ExtensionPart(std::string_view path);

}  // namespace tavikon
