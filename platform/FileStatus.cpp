#include "platform/FileStatus.h"

#include <sys/stat.h>

#include "platform/Gbk.h"

namespace tavikon {

bool FileExists(const std::string& pathGbk) {
  struct stat st;
  return stat(GbkToUtf8(pathGbk).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsEmptyFile(const std::string& pathGbk) {
  struct stat st;
  return lstat(GbkToUtf8(pathGbk).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace tavikon
