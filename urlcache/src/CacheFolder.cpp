/*
 * Opens a cache folder by handle and removes files relative to it, so that a link in the folder's
 * place is not followed.
 */
#include "CacheFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tavikon::urlcache {

TCacheFolder::TCacheFolder(const std::string& containerUtf8, const std::string& name) {
  // O_NOFOLLOW covers the last path part only; links within containerUtf8 are still followed.
  FHandle = open((containerUtf8 + "/" + name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (FHandle < 0) FError = errno;
}

TCacheFolder::~TCacheFolder() {
  if (FHandle >= 0) close(FHandle);
}

int RemoveFromCacheFolder(const std::string& containerUtf8, const std::string& folderName,
                          const std::string& fileNameUtf8) {
  TCacheFolder folder(containerUtf8, folderName);
  if (!folder.IsOpen()) {
    int error = folder.Error();
    return error == ENOENT || error == ELOOP || error == ENOTDIR ? 0 : error;
  }
  if (unlinkat(folder.Handle(), fileNameUtf8.c_str(), 0) != 0 && errno != ENOENT) return errno;
  return 0;
}

}  // namespace tavikon::urlcache
