/*
 * Merges the held ranges into sorted, separate ones, then maps page times to file times by binary
 * search over their starts.
 */
#include "streams/Timeline.h"

#include <algorithm>

namespace tavikon::streams {

TTimeline::TTimeline(std::vector<TTimeRange> ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const TTimeRange& a, const TTimeRange& b) { return a.Start < b.Start; });
  for (const TTimeRange& range : ranges) {
    if (!FHeld.empty() && range.Start <= FHeld.back().End + MinGap) {
      // A range inside the one before must not shorten it: 0–10 then 2–5 still ends at 10.
      FHeld.back().End = std::max(FHeld.back().End, range.End);
      continue;
    }
    FPlaces.push_back(FHeld.empty() ? 0 : FPlaces.back() + (FHeld.back().End - FHeld.back().Start));
    FHeld.push_back(range);
  }
}

double TTimeline::Place(double time) const {
  auto after = std::upper_bound(FHeld.begin(), FHeld.end(), time,
                                [](double t, const TTimeRange& range) { return t < range.Start; });
  // Without this, a time before the first range would wrap index below zero.
  if (after == FHeld.begin()) return 0;
  size_t index = static_cast<size_t>(after - FHeld.begin()) - 1;
  // With 10–20 and 50–60 held, FPlaces is 0 and 10, so 55 gives 10 + 5 = 15.
  return FPlaces[index] + (time - FHeld[index].Start);
}

}  // namespace tavikon::streams
