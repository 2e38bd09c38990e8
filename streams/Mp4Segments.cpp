#include "streams/Mp4Segments.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "streams/BigEndian.h"

namespace tavikon::streams {
namespace {

struct TBox {
  std::string Type;
  uint64_t Start = 0;
  uint64_t PayloadStart = 0;
  uint64_t End = 0;
};

// The box header at `at` of a box that must end by `limit`; false when the
// header is malformed or the box would reach past `limit`.
bool ParseBoxHeader(std::string_view header, uint64_t at, uint64_t limit, TBox& box) {
  uint64_t size = 0;
  if (!ReadBigEndian(header, 0, 4, size) || header.size() < 8) return false;
  box.Type.assign(header.substr(4, 4));
  box.Start = at;
  uint64_t headerSize = 8;
  if (size == 1) {
    if (!ReadBigEndian(header, 8, 8, size)) return false;
    headerSize = 16;
  } else if (size == 0) {
    size = limit - at;
  }
  if (size < headerSize || size > limit - at) return false;
  box.PayloadStart = at + headerSize;
  box.End = at + size;
  return true;
}

// Calls `visit` for each child box of bytes[from, to); stops at the first malformed one.
void ForEachBox(std::string_view bytes, uint64_t from, uint64_t to, const std::function<void(const TBox&)>& visit) {
  to = std::min<uint64_t>(to, bytes.size());
  for (uint64_t at = from; at + 8 <= to;) {
    TBox box;
    if (!ParseBoxHeader(bytes.substr(at, 16), at, to, box)) return;
    visit(box);
    at = box.End;
  }
}

// The payload of a full box after its version and flags.
struct TFullBox {
  uint8_t Version = 0;
  uint32_t Flags = 0;
  uint64_t At = 0;  // just past version and flags
};

bool ReadFullBox(std::string_view bytes, const TBox& box, TFullBox& full) {
  uint64_t versionFlags = 0;
  if (box.End > bytes.size() || !ReadBigEndian(bytes.substr(0, box.End), box.PayloadStart, 4, versionFlags))
    return false;
  full.Version = static_cast<uint8_t>(versionFlags >> 24);
  full.Flags = static_cast<uint32_t>(versionFlags & 0xFFFFFF);
  full.At = box.PayloadStart + 4;
  return true;
}

ETrackKind KindOfHandler(std::string_view handler) {
  if (handler == "vide") return ETrackKind::Video;
  if (handler == "soun") return ETrackKind::Audio;
  return ETrackKind::Other;
}

// The sample entries of an stsd: the first one's type names the codec; a
// protected entry (encv, enca, or any with a sinf among its child boxes) means
// encryption. Child boxes follow the fixed part of a video (78 bytes) or
// audio (28 bytes) sample entry.
void ReadSampleDescriptions(std::string_view moov, const TBox& stsd, TTrack& track, bool& encrypted) {
  TFullBox full;
  if (!ReadFullBox(moov, stsd, full)) return;
  uint64_t fixedPart = track.Kind == ETrackKind::Video ? 78 : track.Kind == ETrackKind::Audio ? 28 : 0;
  ForEachBox(moov, full.At + 4, stsd.End, [&](const TBox& entry) {
    if (track.Codec.empty()) track.Codec = entry.Type;
    if (entry.Type == "encv" || entry.Type == "enca") encrypted = true;
    if (fixedPart == 0) return;
    ForEachBox(moov, entry.PayloadStart + fixedPart, entry.End, [&](const TBox& child) {
      if (child.Type == "sinf") encrypted = true;
    });
  });
}

// A track's boxes lie at fixed depths (trak > mdia > minf > stbl > stsd); the
// reader descends no deeper, however a page nests its boxes.
void ReadTrack(std::string_view moov, const TBox& trak, TInitSegment& init) {
  if (init.Tracks.size() >= MaxTracks) return;
  TTrack track;
  std::function<void(const TBox&, int)> visit = [&](const TBox& box, int depth) {
    TFullBox full;
    if (box.Type == "tkhd" && ReadFullBox(moov, box, full)) {
      ReadBigEndian(moov.substr(0, box.End), full.At + (full.Version == 1 ? 16 : 8), 4, track.Id);
    } else if (box.Type == "mdhd" && ReadFullBox(moov, box, full)) {
      ReadBigEndian(moov.substr(0, box.End), full.At + (full.Version == 1 ? 16 : 8), 4, track.Timescale);
    } else if (box.Type == "hdlr" && ReadFullBox(moov, box, full)) {
      if (box.End >= full.At + 8) track.Kind = KindOfHandler(moov.substr(full.At + 4, 4));
    } else if (box.Type == "stsd") {
      ReadSampleDescriptions(moov, box, track, init.Encrypted);
    } else if ((box.Type == "mdia" && depth == 0) || (box.Type == "minf" && depth == 1) ||
               (box.Type == "stbl" && depth == 2)) {
      ForEachBox(moov, box.PayloadStart, box.End, [&](const TBox& child) { visit(child, depth + 1); });
    }
  };
  ForEachBox(moov, trak.PayloadStart, trak.End, [&](const TBox& box) { visit(box, 0); });
  init.Tracks.push_back(track);
}

// `moov` is the whole box, its children from `payload` on.
void ReadMovie(std::string_view moov, uint64_t payload, TInitSegment& init) {
  ForEachBox(moov, payload, moov.size(), [&](const TBox& box) {
    if (box.Type == "trak") ReadTrack(moov, box, init);
    if (box.Type == "pssh") init.Encrypted = true;
  });
}

// A trun's sample count, where it lies, and where each sample's own
// duration and composition offset lie when it gives them.
struct TRun {
  uint64_t Count = 0;
  uint64_t CountAt = 0;
  uint64_t FirstEntry = 0;
  uint64_t EntrySize = 0;  // 0: no field of a sample's own
  int DurationAt = -1;     // within an entry; -1: each sample takes the default
  int OffsetAt = -1;       // within an entry; -1: samples are presented as decoded
  bool SignedOffsets = false;
  uint64_t End = 0;
};

bool ReadRun(std::string_view moof, const TBox& trun, TRun& run) {
  TFullBox full;
  if (!ReadFullBox(moof, trun, full) || !ReadBigEndian(moof.substr(0, trun.End), full.At, 4, run.Count)) return false;
  run.CountAt = full.At;
  run.FirstEntry = full.At + 4 + (full.Flags & 0x1 ? 4 : 0) + (full.Flags & 0x4 ? 4 : 0);
  int at = 0;
  if (full.Flags & 0x100) run.DurationAt = std::exchange(at, at + 4);
  if (full.Flags & 0x200) at += 4;
  if (full.Flags & 0x400) at += 4;
  if (full.Flags & 0x800) run.OffsetAt = std::exchange(at, at + 4);
  run.EntrySize = static_cast<uint64_t>(at);
  run.SignedOffsets = full.Version == 1;
  run.End = trun.End;
  return true;
}

// The composition offset of the sample whose entry is at `entry`.
int64_t CompositionOffset(std::string_view moof, const TRun& run, uint64_t entry) {
  uint64_t value = 0;
  if (run.OffsetAt < 0 || !ReadBigEndian(moof, entry + static_cast<uint64_t>(run.OffsetAt), 4, value)) return 0;
  return run.SignedOffsets ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)))
                           : static_cast<int64_t>(value);
}

// How many of the run's samples, the first decoded at `time` ticks, come
// before the first one decoded at or after `cut.Decoded` or presented at or
// after `cut.Presented` (which `ended` then tells); `time` moves past them.
uint64_t SamplesBefore(std::string_view moof, const TRun& run, uint64_t defaultDuration, const TSampleCut& cut,
                       uint64_t& time, bool& ended) {
  if (ended) return 0;
  if (run.EntrySize == 0) {
    uint64_t before = std::min(cut.Decoded, static_cast<uint64_t>(std::max<int64_t>(cut.Presented, 0)));
    uint64_t count = time >= before ? 0
                     : defaultDuration == 0
                         ? run.Count
                         : std::min(run.Count, (before - time - 1) / defaultDuration + 1);
    ended = count < run.Count;
    time += count * defaultDuration;
    return count;
  }
  uint64_t count = 0;
  for (uint64_t at = run.FirstEntry; count < run.Count && at + run.EntrySize <= run.End;
       at += run.EntrySize, ++count) {
    int64_t decoded = static_cast<int64_t>(std::min(time, uint64_t{1} << 62));
    if (time >= cut.Decoded || decoded + CompositionOffset(moof, run, at) >= cut.Presented) break;
    uint64_t duration = defaultDuration;
    if (run.DurationAt >= 0) ReadBigEndian(moof, at + static_cast<uint64_t>(run.DurationAt), 4, duration);
    time += duration;
  }
  ended = count < run.Count;
  return count;
}

struct TFragmentTrack {
  uint64_t Id = 0;
  uint64_t DefaultDuration = 0;
  bool HasDefaultDuration = false;
  TTimeField Time;
  uint64_t Duration = 0;
};

// A traf's tfhd and tfdt, and its truns into `runs`.
void ReadTrackFragment(std::string_view moof, const TBox& traf, TFragmentTrack& fragment, std::vector<TBox>& runs,
                       bool& encrypted) {
  fragment.Time.Position = static_cast<uint32_t>(traf.Start);
  fragment.Time.Width = 0;
  ForEachBox(moof, traf.PayloadStart, traf.End, [&](const TBox& box) {
    TFullBox full;
    if (box.Type == "senc" || box.Type == "saiz") encrypted = true;
    if (box.Type == "trun") runs.push_back(box);
    if (!ReadFullBox(moof, box, full)) return;
    std::string_view inside = moof.substr(0, box.End);
    if (box.Type == "tfhd" && ReadBigEndian(inside, full.At, 4, fragment.Id)) {
      uint64_t at = full.At + 4 + (full.Flags & 0x1 ? 8 : 0) + (full.Flags & 0x2 ? 4 : 0);
      if (full.Flags & 0x8) fragment.HasDefaultDuration = ReadBigEndian(inside, at, 4, fragment.DefaultDuration);
    } else if (box.Type == "tfdt") {
      int width = full.Version == 1 ? 8 : 4;
      if (!ReadBigEndian(inside, full.At, width, fragment.Time.Value)) return;
      fragment.Time.Position = static_cast<uint32_t>(full.At);
      fragment.Time.Width = static_cast<uint8_t>(width);
    }
  });
}

// Reads the moof's track fragments into the segment: a time field for each
// traf of a track the init segment has (into the stream's times), with the
// time its samples last.
void ReadFragment(std::string_view moof, uint64_t payload, TParsedStream& stream, TMediaSegment& segment,
                  bool& encrypted) {
  const TInitSegment& init = stream.Inits[segment.Init];
  segment.FirstTime = static_cast<uint32_t>(stream.Times.size());
  ForEachBox(moof, payload, moof.size(), [&](const TBox& traf) {
    if (traf.Type == "pssh") encrypted = true;
    // A fragment has a traf for each track at most: trafs past that many
    // are not looked at, so what ordering does per field stays bounded.
    if (traf.Type != "traf" || segment.TimeCount >= MaxTracks) return;
    TFragmentTrack fragment;
    std::vector<TBox> runs;
    ReadTrackFragment(moof, traf, fragment, runs, encrypted);
    auto track = std::find_if(init.Tracks.begin(), init.Tracks.end(),
                              [&](const TTrack& t) { return t.Id == fragment.Id; });
    if (track == init.Tracks.end() || track->Timescale == 0) return;
    if (!fragment.HasDefaultDuration) fragment.DefaultDuration = track->DefaultDuration;
    bool ended = false;
    for (const TBox& box : runs) {
      TRun run;
      if (ReadRun(moof, box, run)) SamplesBefore(moof, run, fragment.DefaultDuration, {}, fragment.Duration, ended);
    }
    const double secondsPerUnit = 1.0 / static_cast<double>(track->Timescale);
    fragment.Time.Track = static_cast<uint32_t>(fragment.Id);
    fragment.Time.TrackIndex = static_cast<uint8_t>(track - init.Tracks.begin());
    fragment.Time.Duration =
        static_cast<float>(std::min(static_cast<double>(fragment.Duration) * secondsPerUnit, MaxFieldSeconds));
    stream.Times.push_back(fragment.Time);
    ++segment.TimeCount;
  });
}

// The default sample durations of the movie's trex boxes, by track.
std::map<uint64_t, uint64_t> ReadTrackDefaults(std::string_view moov, uint64_t payload) {
  std::map<uint64_t, uint64_t> durations;
  ForEachBox(moov, payload, moov.size(), [&](const TBox& mvex) {
    if (mvex.Type != "mvex") return;
    ForEachBox(moov, mvex.PayloadStart, mvex.End, [&](const TBox& trex) {
      TFullBox full;
      uint64_t id = 0, duration = 0;
      std::string_view inside = moov.substr(0, trex.End);
      if (trex.Type == "trex" && ReadFullBox(moov, trex, full) && ReadBigEndian(inside, full.At, 4, id) &&
          ReadBigEndian(inside, full.At + 8, 4, duration))
        durations[id] = duration;
    });
  });
  return durations;
}

class TMp4Reader {
 public:
  TMp4Reader(const TAppendedBytes& bytes, TParsedStream& stream) : FBytes(bytes), FStream(stream) {}

  bool Run(const std::atomic<bool>& cancel) {
    FStream.Format = EStreamFormat::Mp4;
    uint64_t at = 0;
    while (at < FBytes.Size()) {
      if (cancel) return false;
      TBox box;
      if (!ReadTopBox(at, box) || !Take(box)) {
        at = NextAppendStart(at);
        FFileType.clear();
        continue;
      }
      at = FNext;
    }
    return true;
  }

 private:
  const TAppendedBytes& FBytes;
  TParsedStream& FStream;
  std::string FFileType;  // an ftyp waiting for its moov
  bool FHasInit = false;
  uint64_t FNext = 0;  // where the box taken last ends

  bool ReadTopBox(uint64_t at, TBox& box) const {
    return ParseBoxHeader(FBytes.Peek(at, 16), at, FBytes.Size(), box);
  }

  uint64_t NextAppendStart(uint64_t at) const {
    size_t index = FBytes.AppendAt(at);
    return index + 1 < FBytes.AppendCount() ? FBytes.AppendStart(index + 1) : FBytes.Size();
  }

  // Takes the box at the top level; false when it cannot be used and reading
  // should go on at the next append.
  bool Take(const TBox& box) {
    FNext = box.End;
    if (box.Type == "ftyp") {
      if (box.End - box.Start > 4096) return false;
      FFileType = FBytes.Peek(box.Start, box.End - box.Start);
      return true;
    }
    if (box.Type == "moov") return TakeMovie(box);
    if (box.Type == "moof") return TakeFragment(box);
    return true;  // styp, sidx, emsg, prft, free, a lone mdat: nothing to keep
  }

  bool TakeMovie(const TBox& box) {
    if (box.End - box.Start > MaxHeadBytes) return false;
    TInitSegment init;
    std::string_view moov = FBytes.Peek(box.Start, box.End - box.Start);
    ReadMovie(moov, box.PayloadStart - box.Start, init);
    std::map<uint64_t, uint64_t> defaults = ReadTrackDefaults(moov, box.PayloadStart - box.Start);
    for (TTrack& track : init.Tracks)
      if (auto found = defaults.find(track.Id); found != defaults.end()) track.DefaultDuration = found->second;
    init.Bytes = FFileType;
    init.Bytes += moov;
    FFileType.clear();
    std::optional<uint32_t> kept = FStream.KeepInit(std::move(init));
    FCurrentInit = kept.value_or(0);
    FHasInit = kept.has_value();
    return true;
  }

  // A moof and the mdat boxes right after it make one media segment, kept
  // only when whole.
  bool TakeFragment(const TBox& moof) {
    if (moof.End - moof.Start > MaxHeadBytes) return false;
    uint64_t at = moof.End;
    TBox data;
    while (at < FBytes.Size() && ReadTopBox(at, data) && data.Type == "mdat") at = data.End;
    FNext = at;
    if (at == moof.End) {
      // Its mdat is cut off or missing: at the end of a recording this is the
      // last, half-appended segment.
      return at >= FBytes.Size() || ReadTopBox(at, data);
    }
    if (!FHasInit) return true;
    TMediaSegment segment;
    segment.Offset = moof.Start;
    segment.Size = at - moof.Start;
    segment.HeadSize = static_cast<uint32_t>(moof.End - moof.Start);
    segment.Init = FCurrentInit;
    segment.Append = static_cast<uint32_t>(FBytes.AppendAt(moof.Start));
    bool encrypted = false;
    ReadFragment(FBytes.Peek(moof.Start, segment.HeadSize), moof.PayloadStart - moof.Start, FStream, segment,
                 encrypted);
    FStream.Encrypted = FStream.Encrypted || encrypted;
    FStream.Segments.push_back(segment);
    return true;
  }

  uint32_t FCurrentInit = 0;
};

}  // namespace

bool ReadMp4Segments(const TAppendedBytes& bytes, const std::atomic<bool>& cancel, TParsedStream& stream) {
  return TMp4Reader(bytes, stream).Run(cancel);
}

namespace {

// Calls `visit` with the track fragment of `moof` that holds byte `within`,
// its tfhd and tfdt read, and its truns.
void WithTrackFragment(std::string_view moof, size_t within,
                       const std::function<void(const TFragmentTrack&, const std::vector<TBox>&)>& visit) {
  TBox head;
  if (!ParseBoxHeader(moof.substr(0, 16), 0, moof.size(), head)) return;
  ForEachBox(moof, head.PayloadStart, moof.size(), [&](const TBox& traf) {
    if (traf.Type != "traf" || within < traf.Start || within >= traf.End) return;
    TFragmentTrack fragment;
    std::vector<TBox> runs;
    bool encrypted = false;
    ReadTrackFragment(moof, traf, fragment, runs, encrypted);
    visit(fragment, runs);
  });
}

}  // namespace

uint64_t KeepLeadingSamples(std::string_view moof, uint64_t at, size_t within, uint64_t trackDefault,
                            const TSampleCut& cut, std::vector<TPatch>& writes) {
  uint64_t time = 0;
  WithTrackFragment(moof, within, [&](const TFragmentTrack& fragment, const std::vector<TBox>& runs) {
    uint64_t defaultDuration = fragment.HasDefaultDuration ? fragment.DefaultDuration : trackDefault;
    bool ended = false;
    for (const TBox& box : runs) {
      TRun run;
      if (!ReadRun(moof, box, run)) continue;
      uint64_t kept = SamplesBefore(moof, run, defaultDuration, cut, time, ended);
      if (kept < run.Count) writes.push_back({at + run.CountAt, 4, kept});
    }
  });
  return time;
}

int64_t FirstCompositionOffset(std::string_view moof, size_t within) {
  int64_t offset = 0;
  bool found = false;
  WithTrackFragment(moof, within, [&](const TFragmentTrack&, const std::vector<TBox>& runs) {
    for (const TBox& box : runs) {
      TRun run;
      if (found || !ReadRun(moof, box, run) || run.Count == 0) continue;
      offset = CompositionOffset(moof, run, run.FirstEntry);
      found = true;
    }
  });
  return offset;
}

bool LooksLikeMp4(std::string_view bytes) {
  if (bytes.size() < 8) return false;
  std::string_view type = bytes.substr(4, 4);
  return type == "ftyp" || type == "moov" || type == "styp" || type == "moof" || type == "sidx" || type == "free";
}

}  // namespace tavikon::streams
