/*
 * Makes private folders and files and writes bytes through raw descriptors. A file goes through
 * Create, then Write for each piece, then Close; FFile holds the descriptor in between and is -1
 * otherwise. Failures come back as false with a message naming the path.
 */
#include "follow/ScratchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tavikon::follow {

bool MakePrivateFolder(const std::string& path, std::string& error) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  struct stat info {};
  // lstat does not follow links, so a link to a folder fails S_ISDIR and is turned down.
  if (errno == EEXIST && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
      chmod(path.c_str(), 0700) == 0)
    return true;
  error = "cannot make the folder " + path + ": " + strerror(errno == 0 ? EEXIST : errno);
  return false;
}

void RemoveFolder(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

TScratchFile::~TScratchFile() {
  if (FFile >= 0) close(FFile);
}

bool TScratchFile::Create(const std::string& path, std::string& error) {
  FPath = path;
  FFile = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (FFile >= 0) return true;
  error = "cannot create " + path + ": " + strerror(errno);
  return false;
}

bool TScratchFile::Write(const char* data, size_t size, std::string& error) {
  while (size > 0) {
    // write may take only part: if 4 of 10 bytes go out, the loop continues at byte 4 with 6 left.
    ssize_t written = write(FFile, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A return of 0 sets no errno, so ENOSPC stands in for it.
      error = "cannot write " + FPath + ": " + strerror(written < 0 ? errno : ENOSPC);
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

uint64_t TScratchFile::Written() const {
  off_t at = FFile >= 0 ? lseek(FFile, 0, SEEK_CUR) : -1;
  return at > 0 ? static_cast<uint64_t>(at) : 0;
}

bool TScratchFile::Close(std::string& error) {
  int file = FFile;
  // Cleared before closing, so the destructor cannot close the same number again, even when close
  // fails.
  FFile = -1;
  if (file >= 0 && close(file) != 0) {
    error = "cannot write " + FPath + ": " + strerror(errno);
    return false;
  }
  return true;
}

}  // namespace tavikon::follow
