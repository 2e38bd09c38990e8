// How much more a long write may put on the disk: asked rarely, and between
// two asks what was written counts as gone.

#include "capture/DiskWatch.h"

#include <gtest/gtest.h>

#include <memory>

namespace tavikon {
namespace {

TEST(DiskWatchTest, WhatWasWrittenSinceTheLastAskCountsAsGone) {
  constexpr uint64_t MiB = 1 << 20;
  struct TStep {
    uint64_t Size;
    uint64_t Later;
    bool Fits;
    int Asked;  // how often the disk was asked, after the step
  };
  struct TCase {
    const char* Name;
    std::optional<uint64_t> Spare;  // what the disk says, every time
    std::vector<TStep> Steps;
  } cases[] = {
      {"room for the chunk and what follows it", 10 * MiB, {{MiB, MiB, true, 1}, {MiB, 2 * MiB, true, 1}}},
      // 10 MiB spare, 3 MiB written since: 7 MiB left for 4 and 4.
      {"past the bound between two asks", 10 * MiB,
       {{MiB, MiB, true, 1}, {2 * MiB, 3 * MiB, true, 1}, {4 * MiB, 4 * MiB, false, 1}}},
      // After 8 MiB it asks again: what the disk says then stands alone.
      {"asked again after a few megabytes", 12 * MiB,
       {{4 * MiB, 0, true, 1}, {4 * MiB, 0, true, 1}, {MiB, 11 * MiB, true, 2}, {MiB, 11 * MiB, false, 2}}},
      {"a disk that cannot be told bounds nothing", std::nullopt, {{100 * MiB, 100 * MiB, true, 1}}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    auto asked = std::make_shared<int>(0);
    TDiskWatch watch([asked, spare = test.Spare] {
      ++*asked;
      return spare;
    });
    for (const TStep& step : test.Steps) {
      EXPECT_EQ(watch.Fits(step.Size, step.Later), step.Fits);
      EXPECT_EQ(*asked, step.Asked);
    }
  }
  // Without a disk to ask, nothing is bounded.
  EXPECT_TRUE(TDiskWatch(nullptr).Fits(UINT64_MAX, UINT64_MAX));
}

}  // namespace
}  // namespace tavikon
