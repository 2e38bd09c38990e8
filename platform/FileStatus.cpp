/*
 * Both checks convert the path to UTF-8 and read the file's metadata; a failed lookup, whatever
 * its cause, gives false.
 */
#include "platform/FileStatus.h"

#include <sys/stat.h>

#include "platform/Gb18030.h"

namespace tavikon {

bool FileExists(const std::string& pathGb18030) {
  struct stat st;
  return stat(Gb18030ToUtf8(pathGb18030).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsEmptyFile(const std::string& pathGb18030) {
  struct stat st;
  return lstat(Gb18030ToUtf8(pathGb18030).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace tavikon
