// Arbitrary bytes as a recorded SourceBuffer, through the segment readers and
// the ordering: shared by the fuzz target and the test that replays what it
// found.
#pragma once

#include <cstddef>
#include <cstdint>

#include "streams/SegmentOrder.h"

namespace tavikon::streams::testing {

// The first byte picks the reader (even: MP4, odd: WebM) and, with the
// second, how the rest is cut into appends and what timestampOffset each
// gets. Every piece of the ordered stream must lie in the recorded bytes.
void WorkOutSegments(const uint8_t* data, size_t size);

// The stream ordered on a timeline of its own, as a recording of one
// SourceBuffer is built.
TOrderedStream OrderAlone(const TParsedStream& stream, const TAppendedBytes& bytes);

}  // namespace tavikon::streams::testing
