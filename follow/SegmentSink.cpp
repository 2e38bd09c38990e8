/*
 * Writes a body to disk piece by piece, through a decrypter when Open got a key. Open comes first,
 * then Take for each piece, then Finish, which writes the last decrypted bytes before closing.
 */
#include "follow/SegmentSink.h"

#include <unistd.h>

namespace tavikon::follow {

bool TSegmentSink::Open(const std::string& path, const std::optional<TAesKey>& key, std::string& error) {
  // Create opens with O_EXCL and would fail on a file already there.
  unlink(path.c_str());
  if (key) FDecrypt = std::make_unique<TAes128CbcDecrypt>(key->Key, key->Iv);
  return FFile.Create(path, error);
}

bool TSegmentSink::Take(const char* data, size_t size, std::string& error) {
  if (!FDecrypt) return FFile.Write(data, size, error);
  FPlain.clear();
  FDecrypt->Feed(data, size, FPlain);
  return FFile.Write(FPlain.data(), FPlain.size(), error);
}

bool TSegmentSink::Finish(std::string& error) {
  if (FDecrypt) {
    FPlain.clear();
    if (!FDecrypt->Finish(FPlain)) {
      error = "it does not decrypt with its key";
      return false;
    }
    if (!FFile.Write(FPlain.data(), FPlain.size(), error)) return false;
  }
  return FFile.Close(error);
}

}  // namespace tavikon::follow
