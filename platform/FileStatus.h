#pragma once
// What stands under a path, for the checks the save makes before it copies.

#include <string>

namespace tavikon {

// Whether a file stands under the GB18030 path: a symbolic link counts by what it
// points to, and a folder is no file.
bool FileExists(const std::string& pathGb18030);

// Whether the GB18030 path itself (a symbolic link is not followed) names a
// regular file of 0 bytes.
bool IsEmptyFile(const std::string& pathGb18030);

}  // namespace tavikon
