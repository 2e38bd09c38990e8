// The fuzz target's seeds and every input it once crashed or stalled on,
// replayed through the same workout.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ManifestWorkout.h"

namespace tavikon::follow::testing {
namespace {

namespace fs = std::filesystem;

TEST(FuzzInputsTest, ReplaysEveryKeptInput) {
  int replayed = 0;
  for (const auto& file : fs::directory_iterator(TAVIKON_FOLLOW_FUZZ_INPUTS)) {
    if (file.path().filename() == "README.md") continue;
    SCOPED_TRACE(file.path().string());
    std::ifstream stream(file.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << stream.rdbuf();
    const std::string input = bytes.str();
    WorkOutManifest(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace tavikon::follow::testing
