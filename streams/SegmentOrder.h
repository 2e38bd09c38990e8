// One SourceBuffer's segments put in time order as one byte stream a demuxer
// reads from start to end.
#pragma once

#include "streams/OrderedStream.h"
#include "streams/Segments.h"

namespace tavikon::streams {

// The time a segment was presented at: its own time plus the timestampOffset
// its append was made under.
double PresentedStart(const TMediaSegment& segment, const TAppendedBytes& bytes);

// The earliest presented start of the stream's timed segments; false when it has none.
bool EarliestStart(const TParsedStream& stream, const TAppendedBytes& bytes, double& earliest);

// Orders the segments by their presented start (in append order when the
// buffer was in sequence mode), keeps the last appended of segments that start
// at the same time (the duplicates of a re-append, or a rendition that
// replaced another), drops a segment that starts inside the one before it, and
// retimes each segment so it lies at its presented start less `base` in the
// stream's own time. Before each segment goes the initialisation segment it
// was appended under when that changes (MP4), or only the stream's first one
// (WebM, whose decoders follow a new frame size in the stream itself).
TOrderedStream OrderSegments(TParsedStream& stream, const TAppendedBytes& bytes, double base);

}  // namespace tavikon::streams
