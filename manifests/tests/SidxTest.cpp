// The segment index of a SegmentBase file: byte ranges counted from the end
// of the index box in the whole file, and times from its timescale.

#include <gtest/gtest.h>

#include "SidxBytes.h"
#include "manifests/Sidx.h"

namespace tavikon::follow::testing {
namespace {

TEST(SidxTest, PlacesSegmentsAfterTheIndexInTheWholeFile) {
  const std::vector<TSidxReference> references = {{1000, 90000}, {2000, 45000}};
  for (int version : {0, 1}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::string sidx = SidxBytes(version, 90000, 9000, 16, references);
    // The range fetched from offset 800 of the file, a free box before the index.
    const std::string fetched = std::string("\0\0\0\x08" "free", 8) + sidx;
    const TSidxRead read = ReadSidx(fetched, 800, 100);
    ASSERT_TRUE(read.Ok) << read.Error;
    ASSERT_EQ(read.Segments.size(), 2u);
    const uint64_t after = 800 + fetched.size() + 16;
    EXPECT_EQ(read.Segments[0].Range, (TByteRange{after, 1000}));
    EXPECT_EQ(read.Segments[1].Range, (TByteRange{after + 1000, 2000}));
    EXPECT_DOUBLE_EQ(read.Segments[0].Start, 0.1);
    EXPECT_DOUBLE_EQ(read.Segments[0].Duration, 1.0);
    EXPECT_DOUBLE_EQ(read.Segments[1].Start, 1.1);
    EXPECT_DOUBLE_EQ(read.Segments[1].Duration, 0.5);
  }
}

TEST(SidxTest, RefusesWhatItCannotPlace) {
  const std::string good = SidxBytes(0, 1000, 0, 0, {{100, 1000}, {100, 1000}});
  struct TCase {
    const char* Name;
    std::string Bytes;
    size_t MaxSegments;
  };
  const TCase cases[] = {
      {"an index of indexes", SidxBytes(0, 1000, 0, 0, {{100, 1000, true}}), 10},
      {"timescale 0", SidxBytes(0, 0, 0, 0, {{100, 1000}}), 10},
      {"an empty segment", SidxBytes(0, 1000, 0, 0, {{0, 1000}}), 10},
      {"cut short", good.substr(0, good.size() - 1), 10},
      {"more references than allowed", good, 1},
      {"no sidx", std::string("\0\0\0\x08moov", 8), 10},
      {"offset past 2^64", SidxBytes(1, 1000, 0, UINT64_MAX - 10, {{100, 1000}}), 10},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Name);
    const TSidxRead read = ReadSidx(each.Bytes, 0, each.MaxSegments);
    EXPECT_FALSE(read.Ok);
    EXPECT_FALSE(read.Error.empty());
  }
}

}  // namespace
}  // namespace tavikon::follow::testing
