/*
 * Builds the joined stream as a list of pieces and a list of patches, then reads it back with the
 * patches laid over the bytes. The Add functions only append, and `ordered.Size` is where the next
 * byte lands, so patch positions are worked out from its value before it grows. Edits must have
 * been through `TStreamEdits::Sort()` before AddSegment, which finds them by binary search. The
 * reader goes through pieces and patches once, forwards, which works because both lists are kept
 * in stream order.
 */
#include "streams/OrderedStream.h"

#include <algorithm>
#include <cstring>

#include "streams/BigEndian.h"

namespace tavikon::streams {
namespace {

// Lengthens the last piece when the new bytes follow it in Memory: 22 bytes at 0 and then 8 at 22
// make one piece of 30.
void AddMemory(TOrderedStream& ordered, uint64_t offset, uint64_t size) {
  TPiece* last = ordered.Pieces.empty() ? nullptr : &ordered.Pieces.back();
  if (last && !last->FromFile && last->Offset + last->Size == offset)
    last->Size += size;
  else
    ordered.Pieces.push_back({offset, size, false});
  ordered.Size += size;
}

bool ByPlace(const TPatch& a, const TPatch& b) { return a.At < b.At; }

// The entries of `sorted` (by offset in the joined stream) within [offset, offset + size).
template <typename TContainer, typename TOffsetOf>
std::pair<typename TContainer::const_iterator, typename TContainer::const_iterator> Within(
    const TContainer& sorted, uint64_t offset, uint64_t size, TOffsetOf offsetOf) {
  auto before = [&](const auto& entry, uint64_t at) { return offsetOf(entry) < at; };
  auto first = std::lower_bound(sorted.begin(), sorted.end(), offset, before);
  return {first, std::lower_bound(first, sorted.end(), offset + size, before)};
}

// Adds the joined stream's bytes [offset, offset + size) as ranges of the
// recorded file, with the block track numbers and the writes among them.
void AddStreamRange(TOrderedStream& ordered, const TParsedStream& stream, const TAppendedBytes& bytes,
                    const TStreamEdits& edits, uint64_t offset, uint64_t size) {
  // Taken before the pieces go in: a byte at position p of the joined stream lands at placed + p -
  // offset. With `placed` 100 and `offset` 1000, the byte at 1010 lands at 110.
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
  // Both in stream order: renumbered tracks (WebM), then the writes (MP4) merged among them.
  const auto firstPatch = static_cast<std::ptrdiff_t>(ordered.Patches.size());
  // An entry holds its position above the low 8 bits and the track number to write in them.
  auto numbers = Within(stream.TrackNumbers, offset, size, [](uint64_t entry) { return entry >> 8; });
  for (auto it = numbers.first; it != numbers.second; ++it)
    ordered.Patches.push_back({placed + (*it >> 8) - offset, 1, *it & 0xFF});
  const auto firstWrite = static_cast<std::ptrdiff_t>(ordered.Patches.size());
  auto writes = Within(edits.Writes, offset, size, [](const TPatch& entry) -> uint64_t { return entry.At; });
  for (auto it = writes.first; it != writes.second; ++it)
    ordered.Patches.push_back({placed + it->At - offset, it->Width, it->Value});
  // Both runs are sorted, and the merge is stable: where a write and a track number share a
  // position, the write comes later and wins. Nothing here lies before `placed`, so the whole list
  // stays sorted.
  std::inplace_merge(ordered.Patches.begin() + firstPatch, ordered.Patches.begin() + firstWrite, ordered.Patches.end(),
                     ByPlace);
}

// A Cluster's head: its ID, its size in 8 bytes, and an 8-byte Timecode.
void AddClusterHead(TOrderedStream& ordered, uint64_t bodySize, uint64_t timecode) {
  std::string head = std::string("\x1F\x43\xB6\x75\x01", 5) + std::string(7, '\0') + std::string("\xE7\x88", 2) +
                     std::string(8, '\0');
  // The size counts the 10 bytes of the Timecode element too: 900 bytes of children give 910. The
  // 0x01 before it marks an 8-byte size, which leaves 7 bytes for the number.
  WriteBigEndian(head, 5, 7, 10 + bodySize);
  WriteBigEndian(head, 14, 8, timecode);
  AddBytes(ordered, head);
}

}  // namespace

void TStreamEdits::Sort() {
  // Stable, so that writes to one place stay in the order they were made, which the loop below
  // relies on.
  std::stable_sort(Writes.begin(), Writes.end(), ByPlace);
  // A later write to the same place replaces the earlier one.
  size_t kept = 0;
  for (const TPatch& write : Writes) {
    if (kept > 0 && Writes[kept - 1].At == write.At)
      Writes[kept - 1] = write;
    else
      Writes[kept++] = write;
  }
  Writes.resize(kept);
  std::sort(Cuts.begin(), Cuts.end(), [](const TStreamRange& a, const TStreamRange& b) { return a.Offset < b.Offset; });
}

void AddBytes(TOrderedStream& ordered, const std::string& bytes) {
  const uint64_t at = ordered.Memory.size();
  ordered.Memory += bytes;
  AddMemory(ordered, at, bytes.size());
}

void AddInit(TOrderedStream& ordered, const TParsedStream& stream, uint32_t init) {
  const std::string& bytes = stream.Inits[init].Bytes;
  // The offset is taken before Memory grows; for an init segment already held, try_emplace changes
  // nothing and gives back its first place.
  auto [at, added] = ordered.InitsAt.try_emplace(init, ordered.Memory.size());
  if (added) ordered.Memory += bytes;
  AddMemory(ordered, at->second, bytes.size());
}

void AddSegment(TOrderedStream& ordered, const TParsedStream& stream, const TAppendedBytes& bytes,
                const TMediaSegment& segment, const TStreamEdits& edits, const std::vector<TPatch>& times) {
  if (stream.Format != EStreamFormat::Webm) {
    const uint64_t start = ordered.Size;
    const auto firstPatch = static_cast<std::ptrdiff_t>(ordered.Patches.size());
    AddStreamRange(ordered, stream, bytes, edits, segment.Offset, segment.Size);
    const auto firstTime = static_cast<std::ptrdiff_t>(ordered.Patches.size());
    // These positions count from the segment's start, unlike those in `edits.Writes`, which count
    // from the start of the joined stream.
    for (const TPatch& time : times) ordered.Patches.push_back({start + time.At, time.Width, time.Value});
    std::sort(ordered.Patches.begin() + firstTime, ordered.Patches.end(), ByPlace);
    std::inplace_merge(ordered.Patches.begin() + firstPatch, ordered.Patches.begin() + firstTime,
                       ordered.Patches.end(), ByPlace);
    return;
  }
  // The children left out: the Cluster's own (holes) and the blocks trimmed (cuts).
  auto offsetOf = [](const TStreamRange& range) { return range.Offset; };
  auto holes = Within(stream.Holes, segment.Offset, segment.Size, offsetOf);
  auto cuts = Within(edits.Cuts, segment.Offset, segment.Size, offsetOf);
  std::vector<TStreamRange> out(holes.first, holes.second);
  out.insert(out.end(), cuts.first, cuts.second);
  std::sort(out.begin(), out.end(), [](const TStreamRange& a, const TStreamRange& b) { return a.Offset < b.Offset; });
  uint64_t bodySize = segment.Size;
  for (const TStreamRange& range : out) bodySize -= range.Size;
  AddClusterHead(ordered, bodySize, times.empty() ? 0 : times.front().Value);
  uint64_t at = segment.Offset;
  // Copies the gaps between the left-out ranges. They must lie inside the segment and not overlap,
  // or the unsigned `range.Offset - at` would wrap.
  for (const TStreamRange& range : out) {
    AddStreamRange(ordered, stream, bytes, edits, at, range.Offset - at);
    at = range.Offset + range.Size;
  }
  AddStreamRange(ordered, stream, bytes, edits, at, segment.Offset + segment.Size - at);
}

bool TOrderedReader::Read(char* to, uint64_t size, uint64_t& filled) {
  filled = 0;
  // One read may span several pieces: 512 bytes over a 22-byte head and a longer file range take
  // 22, then 490. An empty piece is just stepped over.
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
  // Must come before FPosition moves, since patches are placed against the position of the
  // buffer's first byte.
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
      // Writes the most significant byte first, and only the bytes that fall in this buffer. A
      // 4-byte patch at 1022 puts two bytes in a read that ends at 1024; FPatch stays on it, and
      // the next read writes the other two.
      if (at >= FPosition && at < end)
        to[at - FPosition] = static_cast<char>(patch.Value >> (8 * (patch.Width - 1 - i)));
    }
    if (patch.At + patch.Width > end) return;  // its last bytes come with the next read
  }
}

}  // namespace tavikon::streams
