#include "copy/CopyRate.h"

namespace tavikon {

uint8_t CopyRate(uint32_t transferred, uint32_t total) {
  if (transferred >= total) return 100;
  // long double is the x87 80-bit extended type on the machines we build for.
  static_assert(sizeof(long double) >= 10, "the rate needs 80-bit extended precision");
  long double quotient = static_cast<long double>(transferred) / static_cast<long double>(total);
  return static_cast<uint8_t>(quotient * 100.0L);
}

}  // namespace tavikon
