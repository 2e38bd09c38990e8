// How large a followed presentation will be, before its first segment is
// fetched: what the cache's limit is held against.
#pragma once

#include <cstdint>

#include "manifests/Presentation.h"

namespace tavikon::follow {

// Bandwidth x duration of the chosen tracks; where a track names no
// bandwidth, the sum of its segments' byte ranges when all have one. 0 when
// nothing tells.
uint64_t EstimatedBytes(const TPresentation& presentation);

}  // namespace tavikon::follow
