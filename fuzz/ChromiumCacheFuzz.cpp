// Arbitrary bytes as one entry of Chromium's Simple Cache (`_0` and `_s`):
// listing it and copying its body must never crash, hang or read past the
// ends of its files.

#include <cstdint>

#include "BrowserCacheFuzz.h"
#include "Workout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = BrowserCacheFuzzFolder();
  tavikon::browsercache::testing::WorkOutChromiumEntry(data, size, folder);
  return 0;
}
