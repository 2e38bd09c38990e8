// Decrypting an HLS segment encrypted with METHOD=AES-128: AES-128 in CBC
// mode over the whole segment, PKCS7 padding at its end. The segment is
// decrypted as its bytes arrive, so it is never held whole.
#pragma once

#include <nettle/aes.h>

#include <array>
#include <cstdint>
#include <string>

namespace tavikon::follow {

class TAes128CbcDecrypt {
 public:
  TAes128CbcDecrypt(const std::array<uint8_t, 16>& key, const std::array<uint8_t, 16>& iv);

  // Decrypts what has come; the plain bytes that are certain go to `plain`
  // (the last block waits: it may be the padding).
  void Feed(const char* data, size_t size, std::string& plain);
  // The segment has ended: the last block without its padding goes to
  // `plain`. False when the length or the padding is wrong (a wrong key, a
  // cut segment).
  bool Finish(std::string& plain);

 private:
  aes128_ctx FContext;
  std::array<uint8_t, 16> FChain;  // the previous cipher block
  std::string FPending;            // cipher bytes not yet a whole block
  std::string FLastPlain;          // the last decrypted block, held back
};

}  // namespace tavikon::follow
