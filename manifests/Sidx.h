// The segment index box (sidx) of a fragmented MP4 file that a DASH
// SegmentBase points at with its indexRange: which byte range of the file
// holds each segment, and when it plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "manifests/Presentation.h"

namespace tavikon::follow {

struct TSidxSegment {
  TByteRange Range;     // in the whole file
  double Start = 0;     // seconds, from the index's earliest presentation time
  double Duration = 0;  // seconds
};

struct TSidxRead {
  bool Ok = false;
  std::string Error;  // one line when not Ok
  std::vector<TSidxSegment> Segments;
};

// bytes: the file's bytes from rangeOffset on (the index range as fetched). The first sidx box in
// them is read; an index that refers to further indexes, or holds more than maxSegments references,
// is refused.
TSidxRead ReadSidx(std::string_view bytes, uint64_t rangeOffset, size_t maxSegments);

}  // namespace tavikon::follow
