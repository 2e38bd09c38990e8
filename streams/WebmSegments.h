// The segment reader for WebM byte streams: the EBML header with the
// Segment's Info and Tracks make an initialisation segment, each Cluster a
// media segment timed by its Timecode. Elements are read within their parent
// and within the stream (a Cluster of unknown size ends where the next
// top-level element starts); an element that is malformed or cut off makes the
// reader go on at the next append.
#pragma once

#include <atomic>
#include <string_view>
#include <vector>

#include "streams/Segments.h"

namespace tavikon::streams {

// False only when cancelled.
bool ReadWebmSegments(const TAppendedBytes& bytes, const std::atomic<bool>& cancel, TParsedStream& stream);

// A time of one track in a Cluster, in timecode units from its Timecode.
struct TTrackTime {
  uint64_t Track = 0;
  int64_t Time = 0;
};

// Each track's first block in `cluster` (a media segment of `stream`, read
// from `bytes`), its track numbered as the stream's first init segment does.
std::vector<TTrackTime> FirstBlockTimes(const TParsedStream& stream, const TMediaSegment& cluster,
                                        const TAppendedBytes& bytes);

// Leaves out of `cluster` the blocks of each track in `before` from its time
// on: they go to `cuts`.
void KeepBlocksBefore(const TParsedStream& stream, const TMediaSegment& cluster, const TAppendedBytes& bytes,
                      const std::vector<TTrackTime>& before, std::vector<TStreamRange>& cuts);

// Whether `bytes` (a stream's first bytes) start with an EBML element.
bool LooksLikeWebm(std::string_view bytes);

}  // namespace tavikon::streams
