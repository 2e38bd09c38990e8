// Inputs the fuzz target once crashed or stalled on, replayed through the
// same workout.

#include <gtest/gtest.h>

#include <filesystem>

#include "Files.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressionTest, ReplaysEveryKeptInput) {
  int replayed = 0;
  for (const auto& file : fs::directory_iterator(TAVIKON_FUZZ_REGRESSIONS)) {
    if (file.path().filename() == "README.md") continue;
    SCOPED_TRACE(file.path().string());
    std::string bytes = ReadFile(file.path().string());
    TTempFolder folder;
    WorkOutContainer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), folder.Path());
    ++replayed;
  }
  if (replayed == 0) GTEST_SKIP() << "no fuzz findings kept yet";
}

}  // namespace
}  // namespace tavikon::urlcache::testing
