// Arbitrary bytes as one entry of Firefox's cache2: listing it and copying
// its body must never crash, hang or read past the end of its file.

#include <cstdint>

#include "BrowserCacheFuzz.h"
#include "Workout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = BrowserCacheFuzzFolder();
  tavikon::browsercache::testing::WorkOutFirefoxEntry(data, size, folder);
  return 0;
}
