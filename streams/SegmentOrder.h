// One SourceBuffer's segments put in time order as one byte stream a demuxer
// reads from start to end. Each track is ordered, deduplicated and trimmed by
// its own times: audio frames never end where video frames do, so the tracks
// of one segment start and end apart.
#pragma once

#include <cstdint>
#include <vector>

#include "streams/OrderedStream.h"
#include "streams/Segments.h"
#include "streams/Timeline.h"

namespace tavikon::streams {

// A track's part of a segment (one of its time fields) at the time the page
// presented it.
struct TPlacedPart {
  uint32_t Segment = 0;  // a stream of at most 2 GiB holds fewer segments
  uint32_t Field = 0;
  double Start = 0;  // seconds: its own time plus the timestampOffset of its append
  double End = 0;
};

// The parts of one stream that go into the file, track after track, each
// track's in time order.
struct TStreamPlan {
  std::vector<TPlacedPart> Parts;
};

// Chooses each track's parts by the track's own times. Of parts that start at
// the same time, the later append is kept (the duplicate of a re-append, or a
// rendition that replaced another) unless the earlier one holds more; a part
// that holds no time beyond the one before it is left out. A part that starts
// inside the one before it stays: OrderSegments trims the earlier one. In
// sequence mode a segment that would start before the end of the one
// appended before it follows it, as the browser placed it.
TStreamPlan PlanStream(const TParsedStream& stream, const TAppendedBytes& bytes);

// The times the plan holds.
void AddHeld(const TStreamPlan& plan, std::vector<TTimeRange>& held);

// Retimes the plan's parts to where `timeline` puts them in the file, trims
// the end of each part that the next part of its track starts inside (its
// last samples, so every track's timestamps only grow), leaves the samples of
// parts not in the plan out, and joins the segments in time order. Before
// each segment goes the initialisation segment it was appended under when
// that changes (MP4), or only the stream's first one (WebM, whose decoders
// follow a new frame size in the stream itself). The plan is let go of as
// soon as it is read.
TOrderedStream OrderSegments(const TParsedStream& stream, const TAppendedBytes& bytes, TStreamPlan&& plan,
                             const TTimeline& timeline);

}  // namespace tavikon::streams
