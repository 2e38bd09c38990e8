// The segment reader for fragmented MP4 byte streams: ftyp+moov make an
// initialisation segment, moof with the mdat after it a media segment timed by
// its tfdt. Boxes are read within their parent and within the stream; a box
// that is malformed or cut off makes the reader go on at the next append
// (where a page's abort() or a new stream would start).
#pragma once

#include <atomic>

#include "streams/Segments.h"

namespace tavikon::streams {

// False only when cancelled.
bool ReadMp4Segments(const TAppendedBytes& bytes, const std::atomic<bool>& cancel, TParsedStream& stream);

// Whether `bytes` (a stream's first bytes) look like MP4 boxes.
bool LooksLikeMp4(std::string_view bytes);

}  // namespace tavikon::streams
