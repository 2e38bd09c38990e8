#include "copy/CopyRate.h"

#include <gtest/gtest.h>

namespace tavikon {
namespace {

TEST(CopyRate, TruncatesTheExtendedQuotient) {
  struct Case { uint32_t transferred, total; int rate; };
  for (const Case& c : std::initializer_list<Case>{
           {53, 100, 52},  // 53/100 * 100 lies just below 53
           {59, 100, 58},
           {29, 100, 29},
           {1024, 1500, 68},
           {1499, 1500, 99},  // 100 only once everything is copied
           {1500, 1500, 100},
           {0xFFFFFFFEu, 0xFFFFFFFFu, 99},
           {0, 0, 100},       // an empty source
           {3000, 1500, 100},  // a source that grew during the copy
           {10, 0, 100},
       }) {
    EXPECT_EQ(CopyRate(c.transferred, c.total), c.rate) << c.transferred << "/" << c.total;
  }
}

}  // namespace
}  // namespace tavikon
