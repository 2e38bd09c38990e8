#include "ui/logic/HotSpots.h"

#include <array>
#include <cstdlib>

namespace tavikon {
namespace {

struct TSpotArea {
  THotSpot Spot;
  int CentreX;
  int CentreY;
  int HalfWidth;
  int HalfHeight;
};

// Tested in this order; the first that holds the point wins.
constexpr std::array<TSpotArea, 4> kSpots{{
    {THotSpot::Forum, 297, 26, 20, 20},
    {THotSpot::Refresh, 416, 36, 75, 24},
    {THotSpot::Minimize, 520, 15, 20, 10},
    {THotSpot::Close, 520, 50, 20, 20},
}};

}  // namespace

THotSpot HotSpotAt(int x, int y) {
  for (const TSpotArea& area : kSpots) {
    if (std::abs(x - area.CentreX) < area.HalfWidth && std::abs(y - area.CentreY) < area.HalfHeight)
      return area.Spot;
  }
  return THotSpot::None;
}

}  // namespace tavikon
