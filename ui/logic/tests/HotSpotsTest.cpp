/*
 * Probes HotSpotAt at the centre of each hot spot's rectangle, on its edges and just beyond them,
 * so a border that shifts by one pixel fails a case. A few points far from the spots must give
 * None.
 */
#include "ui/logic/HotSpots.h"

#include <gtest/gtest.h>

namespace tavikon {
namespace {

// Forum is centred on (297, 26): x = 278 and x = 316, both 19 pixels away, still hit, while 277
// and 317, at 20, miss. Minimize ends at y = 24 and Close begins at y = 31, so 25 and 30 test the
// gap between them. The point (-297, -26) shows that the signs of the coordinates count.
TEST(HotSpots, EachRectangleEndsOnePixelInsideItsHalfWidth) {
  struct Case {
    int x, y;
    THotSpot spot;
  };
  for (const Case& c : std::initializer_list<Case>{
           {297, 26, THotSpot::Forum},  {278, 26, THotSpot::Forum},     {316, 26, THotSpot::Forum},
           {297, 7, THotSpot::Forum},   {297, 45, THotSpot::Forum},     {277, 26, THotSpot::None},
           {317, 26, THotSpot::None},   {297, 6, THotSpot::None},       {297, 46, THotSpot::None},
           {342, 36, THotSpot::Refresh}, {490, 36, THotSpot::Refresh},  {416, 13, THotSpot::Refresh},
           {416, 59, THotSpot::Refresh}, {341, 36, THotSpot::None},     {491, 36, THotSpot::None},
           {416, 12, THotSpot::None},   {416, 60, THotSpot::None},
           {520, 6, THotSpot::Minimize}, {520, 24, THotSpot::Minimize}, {501, 15, THotSpot::Minimize},
           {539, 15, THotSpot::Minimize}, {520, 5, THotSpot::None},     {520, 25, THotSpot::None},
           {520, 30, THotSpot::None},
           {520, 31, THotSpot::Close},  {520, 69, THotSpot::Close},     {501, 50, THotSpot::Close},
           {539, 50, THotSpot::Close},  {520, 70, THotSpot::None},      {500, 50, THotSpot::None},
           {540, 50, THotSpot::None},
           {0, 0, THotSpot::None},      {200, 200, THotSpot::None},     {-297, -26, THotSpot::None},
       }) {
    EXPECT_EQ(HotSpotAt(c.x, c.y), c.spot) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace tavikon
