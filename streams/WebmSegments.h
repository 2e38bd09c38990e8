// The segment reader for WebM byte streams: the EBML header with the
// Segment's Info and Tracks make an initialisation segment, each Cluster a
// media segment timed by its Timecode. Elements are read within their parent
// and within the stream (a Cluster of unknown size ends where the next
// top-level element starts); an element that is malformed or cut off makes the
// reader go on at the next append.
#pragma once

#include <atomic>
#include <string_view>

#include "streams/Segments.h"

namespace tavikon::streams {

// False only when cancelled.
bool ReadWebmSegments(const TAppendedBytes& bytes, const std::atomic<bool>& cancel, TParsedStream& stream);

// Whether `bytes` (a stream's first bytes) start with an EBML element.
bool LooksLikeWebm(std::string_view bytes);

}  // namespace tavikon::streams
