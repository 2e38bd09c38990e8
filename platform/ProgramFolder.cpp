/*
 * Reads the link into a growing buffer and cuts the path after its last slash.
 */
#include "platform/ProgramFolder.h"

#include <unistd.h>

#include <vector>

namespace tavikon {

std::string ProgramFolderUtf8() {
  std::vector<char> buffer(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return "./";
    // readlink cuts silently, so a full buffer may hold a shortened path.
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string path(buffer.data(), n);
      return path.substr(0, path.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tavikon
