#pragma once
// A container's cache folders, opened as themselves. A cache folder that is
// a symbolic link (a copied container whose ZJYFL7YG points at
// ../Documents) is never followed: no file outside the container is ever
// written into or removed through one. Files are then reached from the
// folder's handle by their plain names.

#include <string>

namespace tavikon::urlcache {

class TCacheFolder {
 public:
  // Opens containerUtf8/name when it is a real folder; otherwise IsOpen()
  // is false and Error() says why (ELOOP for a link, ENOTDIR, ENOENT, ...).
  TCacheFolder(const std::string& containerUtf8, const std::string& name);
  ~TCacheFolder();
  TCacheFolder(const TCacheFolder&) = delete;
  TCacheFolder& operator=(const TCacheFolder&) = delete;

  bool IsOpen() const { return FHandle >= 0; }
  int Handle() const { return FHandle; }
  int Error() const { return FError; }

 private:
  int FHandle = -1;
  int FError = 0;
};

// Removes the file fileNameUtf8 (a plain name) from the cache folder. 0 when
// it is gone or was never there, which is also the answer for a folder that
// is no real folder (what it leads to is not the container's); else errno.
int RemoveFromCacheFolder(const std::string& containerUtf8, const std::string& folderName,
                          const std::string& fileNameUtf8);

}  // namespace tavikon::urlcache
