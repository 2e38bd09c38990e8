// The times a recording holds on the page's timeline, and where each lies in
// the built file: the held ranges one after another from 0, so that a player
// shows no frozen minutes where the user seeked past or the page left a gap.
#pragma once

#include <vector>

#include "streams/StreamBuild.h"

namespace tavikon::streams {

class TTimeline {
 public:
  // Ranges closer than this are one: the last frame of a WebM Cluster is
  // only estimated, and a player steps over so short a gap by itself.
  static constexpr double MinGap = 0.5;

  // The held ranges, in any order, overlapping or not.
  explicit TTimeline(std::vector<TTimeRange> ranges);

  // In time order and apart.
  const std::vector<TTimeRange>& Held() const { return FHeld; }
  // Where `time` (a held time) lies in the file.
  double Place(double time) const;

 private:
  std::vector<TTimeRange> FHeld;
  std::vector<double> FPlaces;  // where each held range starts in the file
};

}  // namespace tavikon::streams
