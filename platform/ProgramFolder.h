#pragma once
#include <string>

namespace tavikon {

// The folder that holds the running executable, as a UTF-8 path ending in
// "/". Read from /proc/self/exe.
std::string ProgramFolderUtf8();

}  // namespace tavikon
