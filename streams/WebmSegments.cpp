#include "streams/WebmSegments.h"

#include <algorithm>
#include <functional>
#include <map>

#include "streams/BigEndian.h"

namespace tavikon::streams {
namespace {

constexpr uint64_t EbmlId = 0x1A45DFA3;
constexpr uint64_t SegmentId = 0x18538067;
constexpr uint64_t InfoId = 0x1549A966;
constexpr uint64_t TimecodeScaleId = 0x2AD7B1;
constexpr uint64_t TracksId = 0x1654AE6B;
constexpr uint64_t TrackEntryId = 0xAE;
constexpr uint64_t TrackNumberId = 0xD7;
constexpr uint64_t TrackTypeId = 0x83;
constexpr uint64_t CodecIdId = 0x86;
constexpr uint64_t ContentEncodingsId = 0x6D80;
constexpr uint64_t ContentEncodingId = 0x6240;
constexpr uint64_t ContentEncryptionId = 0x5035;
constexpr uint64_t ClusterId = 0x1F43B675;
constexpr uint64_t TimecodeId = 0xE7;
constexpr uint64_t SimpleBlockId = 0xA3;
constexpr uint64_t BlockGroupId = 0xA0;
constexpr uint64_t BlockId = 0xA1;
constexpr uint64_t PositionId = 0xA7;
constexpr uint64_t PrevSizeId = 0xAB;
constexpr uint64_t VoidId = 0xEC;
constexpr uint64_t CrcId = 0xBF;
// Top-level elements that are skipped, and that end a Cluster of unknown size.
constexpr uint64_t SkippedTopIds[] = {0x114D9B74 /* SeekHead */, 0x1C53BB6B /* Cues */, 0x1254C367 /* Tags */,
                                      0x1043A770 /* Chapters */, 0x1941A469 /* Attachments */, VoidId, CrcId};

constexpr uint64_t UnknownSize = ~uint64_t{0};

struct TElement {
  uint64_t Id = 0;
  uint64_t Start = 0;
  uint64_t PayloadStart = 0;
  uint64_t Size = UnknownSize;  // of the payload
  uint64_t End() const { return PayloadStart + Size; }
};

// An EBML variable-length number of at most `maxLength` bytes at `at`:
// `length` bytes long, `value` with or without its length marker.
bool ReadVint(std::string_view bytes, size_t at, size_t maxLength, bool keepMarker, uint64_t& value, size_t& length) {
  if (at >= bytes.size()) return false;
  uint8_t first = static_cast<uint8_t>(bytes[at]);
  length = 1;
  while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
  if (length > maxLength || !ReadBigEndian(bytes, at, length, value)) return false;
  if (!keepMarker) value &= (uint64_t{1} << (7 * length)) - 1;
  return true;
}

// The element header at bytes[at]; `base` is where bytes[0] lies in the
// stream, so the element's positions come out in the stream.
bool ParseElementHeader(std::string_view bytes, size_t at, uint64_t base, TElement& element) {
  size_t idLength = 0, sizeLength = 0;
  uint64_t size = 0;
  if (!ReadVint(bytes, at, 4, true, element.Id, idLength) ||
      !ReadVint(bytes, at + idLength, 8, false, size, sizeLength))
    return false;
  element.Start = base + at;
  element.PayloadStart = element.Start + idLength + sizeLength;
  element.Size = size == (uint64_t{1} << (7 * sizeLength)) - 1 ? UnknownSize : size;
  return true;
}

// Calls `visit` for each child of bytes[from, to) held in memory; stops at the
// first malformed child or one that reaches past `to`.
void ForEachElement(std::string_view bytes, uint64_t from, uint64_t to,
                    const std::function<void(const TElement&)>& visit) {
  to = std::min<uint64_t>(to, bytes.size());
  for (uint64_t at = from; at < to;) {
    TElement element;
    if (!ParseElementHeader(bytes.substr(0, to), at, 0, element) || element.Size == UnknownSize ||
        element.Size > to - element.PayloadStart)
      return;
    visit(element);
    at = element.End();
  }
}

uint64_t ReadUnsigned(std::string_view bytes, const TElement& element, uint64_t fallback) {
  uint64_t value = 0;
  return element.Size <= 8 && ReadBigEndian(bytes, element.PayloadStart, element.Size, value) ? value : fallback;
}

ETrackKind KindOfTrackType(uint64_t type) {
  return type == 1 ? ETrackKind::Video : type == 2 ? ETrackKind::Audio : ETrackKind::Other;
}

void ReadTracks(std::string_view tracks, TInitSegment& init) {
  ForEachElement(tracks, 0, tracks.size(), [&](const TElement& list) {
    ForEachElement(tracks, list.PayloadStart, list.End(), [&](const TElement& entry) {
      if (entry.Id != TrackEntryId || init.Tracks.size() >= MaxTracks) return;
      TTrack track;
      ForEachElement(tracks, entry.PayloadStart, entry.End(), [&](const TElement& field) {
        if (field.Id == TrackNumberId) track.Id = ReadUnsigned(tracks, field, 0);
        if (field.Id == TrackTypeId) track.Kind = KindOfTrackType(ReadUnsigned(tracks, field, 0));
        if (field.Id == CodecIdId)
          track.Codec.assign(tracks.substr(field.PayloadStart, std::min<uint64_t>(field.Size, MaxCodecBytes)));
        if (field.Id != ContentEncodingsId) return;
        ForEachElement(tracks, field.PayloadStart, field.End(), [&](const TElement& encoding) {
          if (encoding.Id != ContentEncodingId) return;
          ForEachElement(tracks, encoding.PayloadStart, encoding.End(), [&](const TElement& part) {
            if (part.Id == ContentEncryptionId) init.Encrypted = true;
          });
        });
      });
      // A CodecID may end in padding zeros.
      track.Codec.erase(std::find(track.Codec.begin(), track.Codec.end(), '\0'), track.Codec.end());
      init.Tracks.push_back(track);
    });
  });
}

bool IsTopLevel(uint64_t id) {
  return id == EbmlId || id == SegmentId || id == InfoId || id == TracksId || id == ClusterId ||
         std::find(std::begin(SkippedTopIds), std::end(SkippedTopIds), id) != std::end(SkippedTopIds);
}

// A block of a Cluster: where its track number lies, the track, and its time
// in timecode units from the Cluster's Timecode.
struct TBlock {
  uint64_t At = 0;
  uint64_t Track = 0;
  size_t TrackLength = 0;
  int64_t Time = 0;
};

// The block of a Cluster child (a SimpleBlock, or the Block in a
// BlockGroup); false for other children.
bool ReadBlock(const TAppendedBytes& bytes, const TElement& child, TBlock& block) {
  block.At = child.PayloadStart;
  if (child.Id == BlockGroupId) {
    bool found = false;
    for (uint64_t inside = child.PayloadStart; inside < child.End() && !found;) {
      TElement part;
      if (!ParseElementHeader(bytes.Peek(inside, 12), 0, inside, part) || part.Size == UnknownSize ||
          part.Size > child.End() - part.PayloadStart)
        return false;
      found = part.Id == BlockId;
      block.At = part.PayloadStart;
      inside = part.End();
    }
    if (!found) return false;
  } else if (child.Id != SimpleBlockId) {
    return false;
  }
  std::string_view head = bytes.Peek(block.At, 11);
  uint64_t time = 0;
  if (!ReadVint(head, 0, 8, false, block.Track, block.TrackLength) ||
      !ReadBigEndian(head, block.TrackLength, 2, time))
    return false;
  block.Time = static_cast<int16_t>(static_cast<uint16_t>(time));
  return true;
}

// Each track's blocks in a Cluster: the first and last time and how many.
struct TTrackBlocks {
  uint64_t Track = 0;
  int64_t First = 0;
  int64_t Last = 0;
  uint64_t Count = 0;
};

void NoteBlock(const TBlock& block, std::vector<TTrackBlocks>& tracks) {
  auto track =
      std::find_if(tracks.begin(), tracks.end(), [&](const TTrackBlocks& t) { return t.Track == block.Track; });
  if (track == tracks.end()) {
    tracks.push_back({block.Track, block.Time, block.Time, 1});
    return;
  }
  track->First = std::min(track->First, block.Time);
  track->Last = std::max(track->Last, block.Time);
  ++track->Count;
}

// How long a Cluster lasts from its Timecode, in timecode units: to the end
// of its last frame, each track's last frame taken to last as long as its
// frames do on average.
int64_t ClusterLength(const std::vector<TTrackBlocks>& tracks) {
  int64_t length = 0;
  for (const TTrackBlocks& track : tracks) {
    int64_t frame = track.Count > 1 ? (track.Last - track.First) / static_cast<int64_t>(track.Count - 1) : 0;
    length = std::max(length, track.Last + frame);
  }
  return length;
}

// Header of an unknown-size Segment, so clusters can follow in any number.
const std::string SegmentStart("\x18\x53\x80\x67\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12);

class TWebmReader {
 public:
  TWebmReader(const TAppendedBytes& bytes, TParsedStream& stream) : FBytes(bytes), FStream(stream) {}

  bool Run(const std::atomic<bool>& cancel) {
    FStream.Format = EStreamFormat::Webm;
    FCancel = &cancel;
    uint64_t at = 0;
    while (at < FBytes.Size()) {
      if (cancel) return false;
      TElement element;
      if (!ReadHeader(at, element) || !Take(element)) {
        at = NextAppendStart(at);
        continue;
      }
      at = FNext;
    }
    return !cancel;
  }

 private:
  const TAppendedBytes& FBytes;
  TParsedStream& FStream;
  const std::atomic<bool>* FCancel = nullptr;
  std::string FHeader;  // the EBML header of the segment being read
  std::string FInfo;
  uint64_t FTimecodeScale = 1000000;
  bool FHasInit = false;
  uint32_t FCurrentInit = 0;
  uint64_t FNext = 0;
  // Block track numbers (one-byte numbers, with their marker) of the current
  // init segment that the first one numbers differently.
  std::map<uint8_t, uint8_t> FTrackMap;

  bool ReadHeader(uint64_t at, TElement& element) const {
    return ParseElementHeader(FBytes.Peek(at, 12), 0, at, element);
  }

  bool Whole(const TElement& element) const {
    return element.Size != UnknownSize && element.Size <= FBytes.Size() - element.PayloadStart;
  }

  std::string ReadWhole(const TElement& element) const {
    return std::string(FBytes.Peek(element.Start, element.End() - element.Start));
  }

  uint64_t NextAppendStart(uint64_t at) const {
    size_t index = FBytes.AppendAt(at);
    return index + 1 < FBytes.AppendCount() ? FBytes.AppendStart(index + 1) : FBytes.Size();
  }

  bool Take(const TElement& element) {
    if (element.Id == SegmentId) {
      FNext = element.PayloadStart;  // its children follow at the top level of the stream
      return true;
    }
    if (element.Id == ClusterId) return TakeCluster(element);
    if (!Whole(element)) return false;
    FNext = element.End();
    if (element.Id == EbmlId) {
      if (element.Size > 4096) return false;
      FHeader = ReadWhole(element);
      FInfo.clear();
      FTimecodeScale = 1000000;
    } else if (element.Id == InfoId) {
      if (element.Size > MaxHeadBytes) return false;
      FInfo = ReadWhole(element);
      ForEachElement(FInfo, element.PayloadStart - element.Start, FInfo.size(), [&](const TElement& field) {
        if (field.Id == TimecodeScaleId) FTimecodeScale = ReadUnsigned(FInfo, field, 1000000);
      });
      if (FTimecodeScale == 0) FTimecodeScale = 1000000;
    } else if (element.Id == TracksId) {
      if (element.Size > MaxHeadBytes || FHeader.empty()) return false;
      TakeTracks(ReadWhole(element));
    } else if (!IsTopLevel(element.Id)) {
      return false;
    }
    return true;
  }

  void TakeTracks(const std::string& tracks) {
    TInitSegment init;
    ReadTracks(tracks, init);
    init.TimecodeScale = FTimecodeScale;
    init.Bytes = FHeader + SegmentStart + FInfo + tracks;
    std::optional<uint32_t> kept = FStream.KeepInit(std::move(init));
    FCurrentInit = kept.value_or(0);
    FHasInit = kept.has_value();
    if (FHasInit) MapTracks();
  }

  // The ordered stream carries only the first init segment (a matroskademux
  // takes no second one), so the blocks of a later rendition must use its
  // track numbers: the n-th video (audio) track of the current init becomes
  // the n-th video (audio) track of the first.
  void MapTracks() {
    FTrackMap.clear();
    const std::vector<TTrack>& first = FStream.Inits.front().Tracks;
    const std::vector<TTrack>& current = FStream.Inits[FCurrentInit].Tracks;
    std::map<ETrackKind, size_t> seen;
    for (const TTrack& track : current) {
      size_t ordinal = seen[track.Kind]++;
      for (const TTrack& target : first) {
        if (target.Kind != track.Kind || ordinal-- != 0) continue;
        if (target.Id != track.Id && track.Id < 127 && target.Id < 127)
          FTrackMap[static_cast<uint8_t>(0x80 | track.Id)] = static_cast<uint8_t>(0x80 | target.Id);
        break;
      }
    }
  }

  // A block child of a Cluster whose track number the current init segment
  // numbers differently: where that number lies goes to the stream's track
  // numbers to rewrite.
  void Renumber(const TBlock& block) {
    if (block.TrackLength != 1) return;
    auto mapped = FTrackMap.find(static_cast<uint8_t>(0x80 | block.Track));
    if (mapped != FTrackMap.end()) FStream.TrackNumbers.push_back(block.At << 8 | mapped->second);
  }

  // A Cluster becomes a segment with a head of its own (its header with a
  // known size and an 8-byte Timecode) and its other children as they were
  // recorded; Position and PrevSize, which point into the old file, are left
  // out. A Cluster without a Timecode has no place in time and is dropped.
  bool TakeCluster(const TElement& cluster) {
    bool unknownSize = cluster.Size == UnknownSize;
    uint64_t end = unknownSize ? FBytes.Size() : cluster.End();
    if (end > FBytes.Size()) return false;  // cut off
    // What this Cluster adds to the stream's holes and track numbers goes
    // again unless it becomes a segment.
    const size_t holes = FStream.Holes.size();
    const size_t numbers = FStream.TrackNumbers.size();
    auto drop = [&](bool result) {
      FStream.Holes.resize(holes);
      FStream.TrackNumbers.resize(numbers);
      return result;
    };
    bool timed = false;
    uint64_t timecode = 0;
    uint64_t first = 0, last = 0, bodySize = 0;  // the children kept
    std::vector<TTrackBlocks> blocks;
    uint64_t at = cluster.PayloadStart;
    for (uint64_t children = 0; at < end; ++children) {
      if (children % 4096 == 0 && *FCancel) return drop(true);
      TElement child;
      if (!ReadHeader(at, child)) break;
      if (unknownSize && IsTopLevel(child.Id)) break;
      // A Timecode holds at most 8 bytes: a larger one is malformed, never read.
      if (child.Size == UnknownSize || child.PayloadStart > end || child.Size > end - child.PayloadStart ||
          (child.Id == TimecodeId && child.Size > 8)) {
        if (!unknownSize) return drop(false);
        break;
      }
      const uint64_t size = child.End() - child.Start;
      if (child.Id == TimecodeId || child.Id == PositionId || child.Id == PrevSizeId) {
        if (child.Id == TimecodeId)
          timed = ReadBigEndian(FBytes.Peek(child.PayloadStart, child.Size), 0, child.Size, timecode);
        if (bodySize > 0) FStream.Holes.push_back({child.Start, size});
      } else {
        if (bodySize == 0) first = child.Start;
        last = child.End();
        bodySize += size;
        TBlock block;
        if (ReadBlock(FBytes, child, block)) {
          NoteBlock(block, blocks);
          Renumber(block);
        }
      }
      at = child.End();
    }
    FNext = unknownSize ? at : end;
    if (!timed || !FHasInit || bodySize == 0) return drop(FNext > cluster.Start);
    while (FStream.Holes.size() > holes && FStream.Holes.back().Offset >= last) FStream.Holes.pop_back();
    TMediaSegment segment;
    segment.Offset = first;
    segment.Size = last - first;
    segment.Init = FCurrentInit;
    segment.Append = static_cast<uint32_t>(FBytes.AppendAt(cluster.Start));
    segment.FirstTime = static_cast<uint32_t>(FStream.Times.size());
    segment.TimeCount = 1;
    TTimeField time;
    time.Value = timecode;
    time.Position = 14;  // where the head made for it holds its Timecode
    const double length = static_cast<double>(ClusterLength(blocks)) * FStream.SecondsPerUnit(segment, time);
    time.Duration = static_cast<float>(std::min(length, MaxFieldSeconds));
    FStream.Times.push_back(time);
    FStream.Segments.push_back(segment);
    return true;
  }
};

}  // namespace

bool ReadWebmSegments(const TAppendedBytes& bytes, const std::atomic<bool>& cancel, TParsedStream& stream) {
  return TWebmReader(bytes, stream).Run(cancel);
}

namespace {

// The block's track, as the stream's first init segment numbers it.
uint64_t FirstInitTrack(const TParsedStream& stream, const TBlock& block) {
  auto number = std::lower_bound(stream.TrackNumbers.begin(), stream.TrackNumbers.end(), block.At << 8);
  if (number != stream.TrackNumbers.end() && (*number >> 8) == block.At) return *number & 0x7F;
  return block.Track;
}

// Calls `visit` for each child of the Cluster `segment`; stops at the first
// malformed one.
void ForEachChild(const TMediaSegment& cluster, const TAppendedBytes& bytes,
                  const std::function<void(const TElement&, const TBlock*)>& visit) {
  const uint64_t end = cluster.Offset + cluster.Size;
  for (uint64_t at = cluster.Offset; at < end;) {
    TElement child;
    if (!ParseElementHeader(bytes.Peek(at, 12), 0, at, child) || child.Size == UnknownSize ||
        child.PayloadStart > end || child.Size > end - child.PayloadStart)
      return;
    TBlock block;
    bool isBlock = ReadBlock(bytes, child, block);
    visit(child, isBlock ? &block : nullptr);
    at = child.End();
  }
}

}  // namespace

std::vector<TTrackTime> FirstBlockTimes(const TParsedStream& stream, const TMediaSegment& cluster,
                                        const TAppendedBytes& bytes) {
  std::vector<TTrackTime> first;
  ForEachChild(cluster, bytes, [&](const TElement&, const TBlock* block) {
    if (!block) return;
    const uint64_t number = FirstInitTrack(stream, *block);
    auto track = std::find_if(first.begin(), first.end(), [&](const TTrackTime& t) { return t.Track == number; });
    if (track == first.end())
      first.push_back({number, block->Time});
    else
      track->Time = std::min(track->Time, block->Time);
  });
  return first;
}

void KeepBlocksBefore(const TParsedStream& stream, const TMediaSegment& cluster, const TAppendedBytes& bytes,
                      const std::vector<TTrackTime>& before, std::vector<TStreamRange>& cuts) {
  ForEachChild(cluster, bytes, [&](const TElement& child, const TBlock* block) {
    if (!block) return;
    const uint64_t number = FirstInitTrack(stream, *block);
    auto limit = std::find_if(before.begin(), before.end(), [&](const TTrackTime& t) { return t.Track == number; });
    if (limit != before.end() && block->Time >= limit->Time) cuts.push_back({child.Start, child.End() - child.Start});
  });
}

bool LooksLikeWebm(std::string_view bytes) {
  TElement element;
  return ParseElementHeader(bytes, 0, 0, element) && IsTopLevel(element.Id);
}

}  // namespace tavikon::streams
