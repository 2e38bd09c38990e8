// Arbitrary bytes as a SourceBuffer's appends: reading their segments and
// ordering them must never crash, hang or point outside the recorded bytes.

#include <cstddef>
#include <cstdint>

#include "SegmentWorkout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tavikon::streams::testing::WorkOutSegments(data, size);
  return 0;
}
