// Where a fetched segment's body goes as it arrives: decrypted when its key
// says AES-128, then written into its file in the scratch folder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "follow/Aes128Cbc.h"
#include "follow/ScratchFile.h"

namespace tavikon::follow {

struct TAesKey {
  std::array<uint8_t, 16> Key{};
  std::array<uint8_t, 16> Iv{};
};

class TSegmentSink {
 public:
  // Makes the file anew (a file left by an earlier try goes first).
  bool Open(const std::string& path, const std::optional<TAesKey>& key, std::string& error);
  bool Take(const char* data, size_t size, std::string& error);
  // The body has ended whole: the last block is checked and the file closed.
  bool Finish(std::string& error);

 private:
  TScratchFile FFile;
  std::unique_ptr<TAes128CbcDecrypt> FDecrypt;
  std::string FPlain;
};

}  // namespace tavikon::follow
