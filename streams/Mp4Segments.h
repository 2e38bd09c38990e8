// The segment reader for fragmented MP4 byte streams: ftyp+moov make an
// initialisation segment, moof with the mdat after it a media segment timed by
// its tfdt. Boxes are read within their parent and within the stream; a box
// that is malformed or cut off makes the reader go on at the next append
// (where a page's abort() or a new stream would start).
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "streams/Segments.h"

namespace tavikon::streams {

// False only when cancelled.
bool ReadMp4Segments(const TAppendedBytes& bytes, const std::atomic<bool>& cancel, TParsedStream& stream);

// Where the leading samples of a track fragment end: at its first sample
// (in decoding order) decoded at or after `Decoded` ticks or presented at or
// after `Presented` ticks from the fragment's start (its decoding time plus
// its composition offset), so that what is kept decodes by itself.
struct TSampleCut {
  uint64_t Decoded = UINT64_MAX;
  int64_t Presented = INT64_MAX;
};

// Keeps, of the track fragment in `moof` (a media segment's head, at `at`
// in the stream) that holds byte `within`, the samples before `cut`, and
// leaves the rest out by lowering its truns' sample counts: the writes that
// do so go to `writes` (their data stays in the mdat, unread). `trackDefault`
// is the track's trex default sample duration. The ticks the kept samples
// last.
uint64_t KeepLeadingSamples(std::string_view moof, uint64_t at, size_t within, uint64_t trackDefault,
                            const TSampleCut& cut, std::vector<TPatch>& writes);

// The composition offset of the first sample of the track fragment in
// `moof` that holds byte `within`, in ticks.
int64_t FirstCompositionOffset(std::string_view moof, size_t within);

// Whether `bytes` (a stream's first bytes) look like MP4 boxes.
bool LooksLikeMp4(std::string_view bytes);

}  // namespace tavikon::streams
