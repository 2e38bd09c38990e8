// Inputs the fuzz target once crashed or stalled on, and its seeds,
// replayed through the same workout.

#include <gtest/gtest.h>

#include <filesystem>

#include "Files.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressionTest, ReplaysEveryKeptInputAndTheSeeds) {
  // The seeds (the containers Internet Explorer wrote and damaged ones) make
  // sure the replay always has something to run.
  int replayed = 0;
  for (const char* folder : {TAVIKON_FUZZ_REGRESSIONS, TAVIKON_FUZZ_SEEDS, TAVIKON_IE_CACHES}) {
    for (const auto& file : fs::directory_iterator(folder)) {
      if (file.path().extension() == ".md") continue;
      SCOPED_TRACE(file.path().string());
      std::string bytes = ReadFile(file.path().string());
      TTempFolder container;
      WorkOutContainer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), container.Path());
      ++replayed;
    }
  }
  EXPECT_GE(replayed, 8);
}

}  // namespace
}  // namespace tavikon::urlcache::testing
