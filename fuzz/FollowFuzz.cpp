// Arbitrary bytes as a page's manifest and the documents fetched for it:
// following it must never crash or hang, and its plan must keep the readers'
// promises.

#include <cstddef>
#include <cstdint>

#include "ManifestWorkout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavikon::follow::testing::WorkOutManifest(data, size);
  return 0;
}
