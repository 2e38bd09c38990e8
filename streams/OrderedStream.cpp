#include "streams/OrderedStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "streams/BigEndian.h"

namespace tavikon::streams {
namespace {

// The field's time moved by `shift` seconds; false when the field cannot hold it.
bool MovedTime(const TParsedStream& stream, const TMediaSegment& segment, const TTimeField& field, double shift,
               uint64_t& moved) {
  const double time = std::round(static_cast<double>(field.Value) + shift / stream.SecondsPerUnit(segment, field));
  // The double's range is checked before it becomes an integer: converting
  // one out of range (a page's offset of 1e300) is undefined.
  if (!std::isfinite(time) || time >= 0x1p64) return false;
  moved = time <= 0 ? 0 : static_cast<uint64_t>(time);
  return field.Width == 8 || moved <= 0xFFFFFFFFu;
}

void AddMemory(TOrderedStream& ordered, uint64_t offset, uint64_t size) {
  TPiece* last = ordered.Pieces.empty() ? nullptr : &ordered.Pieces.back();
  if (last && !last->FromFile && last->Offset + last->Size == offset)
    last->Size += size;
  else
    ordered.Pieces.push_back({offset, size, false});
  ordered.Size += size;
}

void AddBytes(TOrderedStream& ordered, const std::string& bytes) {
  const uint64_t at = ordered.Memory.size();
  ordered.Memory += bytes;
  AddMemory(ordered, at, bytes.size());
}

// Adds the joined stream's bytes [offset, offset + size) as ranges of the
// recorded file, with the block track numbers among them to rewrite.
void AddStreamRange(TOrderedStream& ordered, const TParsedStream& stream, const TAppendedBytes& bytes,
                    uint64_t offset, uint64_t size) {
  const uint64_t placed = ordered.Size;
  std::vector<TFileRange> ranges;
  bytes.FileRanges(offset, size, ranges);
  for (const TFileRange& range : ranges) {
    TPiece* last = ordered.Pieces.empty() ? nullptr : &ordered.Pieces.back();
    if (last && last->FromFile && last->Offset + last->Size == range.Offset)
      last->Size += range.Size;
    else
      ordered.Pieces.push_back({range.Offset, range.Size, true});
    ordered.Size += range.Size;
  }
  const auto& numbers = stream.TrackNumbers;
  for (auto it = std::lower_bound(numbers.begin(), numbers.end(), offset << 8);
       it != numbers.end() && (*it >> 8) < offset + size; ++it)
    ordered.Patches.push_back({placed + (*it >> 8) - offset, 1, *it & 0xFF});
}

// The holes of the stream inside the segment's span.
std::pair<std::deque<TStreamRange>::const_iterator, std::deque<TStreamRange>::const_iterator> HolesOf(
    const TParsedStream& stream, const TMediaSegment& segment) {
  auto byOffset = [](const TStreamRange& hole, uint64_t offset) { return hole.Offset < offset; };
  auto first = std::lower_bound(stream.Holes.begin(), stream.Holes.end(), segment.Offset, byOffset);
  auto last = std::lower_bound(first, stream.Holes.end(), segment.Offset + segment.Size, byOffset);
  return {first, last};
}

// A Cluster's head: its ID, its size in 8 bytes, and an 8-byte Timecode.
void AddClusterHead(TOrderedStream& ordered, uint64_t bodySize, uint64_t timecode) {
  std::string head = std::string("\x1F\x43\xB6\x75\x01", 5) + std::string(7, '\0') + std::string("\xE7\x88", 2) +
                     std::string(8, '\0');
  WriteBigEndian(head, 5, 7, 10 + bodySize);
  WriteBigEndian(head, 14, 8, timecode);
  AddBytes(ordered, head);
}

}  // namespace

bool CanMove(const TParsedStream& stream, const TMediaSegment& segment, double shift) {
  uint64_t moved = 0;
  for (uint32_t i = 0; i < segment.TimeCount; ++i)
    if (!MovedTime(stream, segment, stream.Times[segment.FirstTime + i], shift, moved)) return false;
  return true;
}

void AddInit(TOrderedStream& ordered, const TParsedStream& stream, uint32_t init) {
  const std::string& bytes = stream.Inits[init].Bytes;
  auto [at, added] = ordered.InitsAt.try_emplace(init, ordered.Memory.size());
  if (added) ordered.Memory += bytes;
  AddMemory(ordered, at->second, bytes.size());
}

void AddSegment(TOrderedStream& ordered, const TParsedStream& stream, const TAppendedBytes& bytes,
                const TMediaSegment& segment, double shift) {
  const uint64_t start = ordered.Size;
  if (stream.Format != EStreamFormat::Webm) {
    AddStreamRange(ordered, stream, bytes, segment.Offset, segment.Size);
    for (uint32_t i = 0; i < segment.TimeCount; ++i) {
      const TTimeField& field = stream.Times[segment.FirstTime + i];
      uint64_t moved = 0;
      if (MovedTime(stream, segment, field, shift, moved))
        ordered.Patches.push_back({start + field.Position, field.Width, moved});
    }
    return;
  }
  auto [first, last] = HolesOf(stream, segment);
  uint64_t bodySize = segment.Size;
  for (auto hole = first; hole != last; ++hole) bodySize -= hole->Size;
  uint64_t timecode = 0;
  if (segment.TimeCount > 0) MovedTime(stream, segment, stream.Times[segment.FirstTime], shift, timecode);
  AddClusterHead(ordered, bodySize, timecode);
  uint64_t at = segment.Offset;
  for (auto hole = first; hole != last; ++hole) {
    AddStreamRange(ordered, stream, bytes, at, hole->Offset - at);
    at = hole->Offset + hole->Size;
  }
  AddStreamRange(ordered, stream, bytes, at, segment.Offset + segment.Size - at);
}

bool TOrderedReader::Read(char* to, uint64_t size, uint64_t& filled) {
  filled = 0;
  while (filled < size && FPiece < FStream.Pieces.size()) {
    const TPiece& piece = FStream.Pieces[FPiece];
    const uint64_t take = std::min<uint64_t>(size - filled, piece.Size - FWithin);
    if (piece.FromFile) {
      if (!FBytes.ReadFileRange({piece.Offset + FWithin, take}, to + filled)) return false;
    } else {
      memcpy(to + filled, FStream.Memory.data() + piece.Offset + FWithin, take);
    }
    filled += take;
    FWithin += take;
    if (FWithin == piece.Size) {
      ++FPiece;
      FWithin = 0;
    }
  }
  ApplyPatches(to, filled);
  FPosition += filled;
  return true;
}

void TOrderedReader::ApplyPatches(char* to, uint64_t filled) {
  const uint64_t end = FPosition + filled;
  for (; FPatch < FStream.Patches.size(); ++FPatch) {
    const TPatch& patch = FStream.Patches[FPatch];
    if (patch.At >= end) return;
    for (uint64_t i = 0; i < patch.Width; ++i) {
      const uint64_t at = patch.At + i;
      if (at >= FPosition && at < end)
        to[at - FPosition] = static_cast<char>(patch.Value >> (8 * (patch.Width - 1 - i)));
    }
    if (patch.At + patch.Width > end) return;  // its last bytes come with the next read
  }
}

}  // namespace tavikon::streams
