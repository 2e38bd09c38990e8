#pragma once
// Tells a video from a piece of a stream by its bytes. Players that stream
// through Media Source Extensions fetch init segments and media segments
// that no player opens on its own; sites name them ".mp4" and serve them as
// video/mp4 as often as not, and the page may append them only after their
// response has come, so neither name, type nor timing tells them apart.
// Only what the bytes hold does:
//   - an MP4 that begins with a segment's box (styp, moof, sidx, emsg);
//   - an MP4 whose moov announces fragments (mvex) and that holds no mdat:
//     an init segment, tracks without a single sample;
//   - a WebM (Matroska) file that begins with a Cluster, or whose Segment
//     holds no Cluster;
//   - MPEG-TS, which players fetch in pieces of a few seconds.
// Anything else (a whole MP4, FLV, a file cut short or not understood) is
// no piece.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tavikon {

// Bytes enough for BeginsAsStreamPiece to decide.
inline constexpr size_t kStreamPieceHead = 1024;

// Reads up to `size` bytes at `offset` into `to`; returns how many it read.
using TReadAt = std::function<size_t(uint64_t offset, char* to, size_t size)>;

// Whether bytes that begin with `head` (the first kStreamPieceHead bytes, or
// fewer when that is all there is) are a piece of a stream whatever follows.
bool BeginsAsStreamPiece(std::string_view head);

// Whether the whole of `size` bytes, read through `readAt`, is a piece of a
// stream. Reads box and element headers only.
bool IsStreamPiece(uint64_t size, const TReadAt& readAt);

// The same for a file; false when it cannot be read.
bool IsStreamPieceFile(const std::string& path);
// BeginsAsStreamPiece for a file still being written: false until it holds
// kStreamPieceHead bytes.
bool FileBeginsAsStreamPiece(const std::string& path);

}  // namespace tavikon
