// The fuzz target's seeds and every input it once crashed or stalled on,
// replayed through the same workout.

#include <gtest/gtest.h>

#include <filesystem>

#include "SegmentWorkout.h"
#include "StreamMedia.h"

namespace tavikon::streams::testing {
namespace {

namespace fs = std::filesystem;

TEST(FuzzInputsTest, ReplaysEveryKeptInput) {
  int replayed = 0;
  for (const auto& file : fs::directory_iterator(TAVIKON_STREAMS_FUZZ_INPUTS)) {
    if (file.path().filename() == "README.md") continue;
    SCOPED_TRACE(file.path().string());
    std::string bytes = ReadWholeFile(file.path().string());
    WorkOutSegments(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace tavikon::streams::testing
