/*
 * Decrypts AES-128 CBC piece by piece: Feed keeps incomplete cipher blocks and the newest plain
 * block back, and Finish strips the padding from that block.
 */
#include "follow/Aes128Cbc.h"

#include <nettle/cbc.h>

namespace tavikon::follow {

namespace {

constexpr size_t Block = AES_BLOCK_SIZE;

}  // namespace

TAes128CbcDecrypt::TAes128CbcDecrypt(const std::array<uint8_t, 16>& key, const std::array<uint8_t, 16>& iv)
    : FChain(iv) {
  aes128_set_decrypt_key(&FContext, key.data());
}

void TAes128CbcDecrypt::Feed(const char* data, size_t size, std::string& plain) {
  FPending.append(data, size);
  size_t whole = FPending.size() / Block * Block;
  if (whole == 0) return;
  std::string decrypted(whole, '\0');
  // Also moves FChain on to the last cipher block, so the next call continues the chain.
  cbc_decrypt(&FContext, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), Block, FChain.data(), whole,
              reinterpret_cast<uint8_t*>(decrypted.data()), reinterpret_cast<const uint8_t*>(FPending.data()));
  FPending.erase(0, whole);
  // Fed 20 bytes and then 12, the first call gives nothing out and the second gives the first
  // block.
  plain += FLastPlain;
  plain.append(decrypted, 0, whole - Block);
  FLastPlain.assign(decrypted, whole - Block, Block);
}

bool TAes128CbcDecrypt::Finish(std::string& plain) {
  // An empty segment fails too, as no block was held back.
  if (!FPending.empty() || FLastPlain.size() != Block) return false;
  uint8_t padding = static_cast<uint8_t>(FLastPlain.back());
  if (padding == 0 || padding > Block) return false;
  for (size_t i = Block - padding; i < Block; ++i)
    if (static_cast<uint8_t>(FLastPlain[i]) != padding) return false;
  plain.append(FLastPlain, 0, Block - padding);
  FLastPlain.clear();
  return true;
}

}  // namespace tavikon::follow
