// A track's initialisation segments as the requests for them would fetch them.
#pragma once

#include <vector>

#include "manifests/Presentation.h"

namespace tavikon::follow::testing {

inline std::vector<TResource> InitResources(const TTrackPlan& track) {
  std::vector<TResource> inits;
  for (size_t i = 0; i < track.Inits.size(); ++i) inits.push_back(track.InitResource(i));
  return inits;
}

}  // namespace tavikon::follow::testing
