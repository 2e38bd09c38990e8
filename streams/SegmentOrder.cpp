#include "streams/SegmentOrder.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "streams/Mp4Segments.h"
#include "streams/WebmSegments.h"

namespace tavikon::streams {
namespace {

// Times this close are one time: timescales round differently, and a
// muxer's own timescale would give them one timestamp.
constexpr double SameTime = 0.0005;
// Presented times beyond this (some 300 years) are no place in time that a
// page plays.
constexpr double LatestTime = 1e10;

// What each track has reached so far. By hash: a page may give a stream
// thousands of tracks.
class TTrackEnds {
 public:
  double& operator[](uint32_t track) { return FEnds.try_emplace(track, -INFINITY).first->second; }

 private:
  std::unordered_map<uint32_t, double> FEnds;
};

// The time field of a part, placed or in the file.
template <typename TPart>
const TTimeField& FieldOf(const TParsedStream& stream, const TPart& part) {
  return stream.Time(stream.Segments[part.Segment], part.Field);
}

template <typename TPart>
uint32_t TrackOf(const TParsedStream& stream, const TPart& part) {
  return FieldOf(stream, part).Track;
}

// Every part each segment has, at the time the page presented it.
std::vector<TPlacedPart> PresentedParts(const TParsedStream& stream, const TAppendedBytes& bytes) {
  std::vector<TPlacedPart> parts;
  parts.reserve(stream.Times.size());
  TTrackEnds ends;
  double groupEnd = -INFINITY;
  for (uint32_t index = 0; index < stream.Segments.size() && index < UINT32_MAX; ++index) {
    const TMediaSegment& segment = stream.Segments[index];
    const TRecordedAppend& append = bytes.Append(segment.Append);
    size_t first = parts.size();
    double earliest = INFINITY;
    for (uint32_t f = 0; f < segment.TimeCount; ++f) {
      const TTimeField& field = stream.Time(segment, f);
      double start =
          field.Width ? static_cast<double>(field.Value) * stream.SecondsPerUnit(segment, field) + append.TimestampOffset
                      : ends[field.Track];
      if (!std::isfinite(start) || std::fabs(start) > LatestTime) continue;
      parts.push_back({index, f, start, start + field.Duration});
      earliest = std::min(earliest, start);
    }
    double shift = append.SequenceMode && earliest < groupEnd - SameTime ? groupEnd - earliest : 0;
    for (size_t p = first; p < parts.size(); ++p) {
      parts[p].Start += shift;
      parts[p].End += shift;
      ends[TrackOf(stream, parts[p])] = parts[p].End;
      groupEnd = std::max(groupEnd, parts[p].End);
    }
  }
  return parts;
}

uint64_t DefaultDurationOf(const TParsedStream& stream, const TMediaSegment& segment, const TTimeField& field) {
  const std::vector<TTrack>& tracks = stream.Inits[segment.Init].Tracks;
  return field.TrackIndex < tracks.size() ? tracks[field.TrackIndex].DefaultDuration : 0;
}

// A part as it lies in the file.
struct TFilePart {
  uint32_t Segment = 0;
  uint32_t Field = 0;
  double Start = 0;
  double End = 0;
  uint64_t Value = 0;  // its time field's value there
};

// The part's time in the file, in its time field's units; false when the
// field cannot hold it.
bool Retime(const TParsedStream& stream, const TPlacedPart& part, const TTimeline& timeline, TFilePart& placed) {
  const TMediaSegment& segment = stream.Segments[part.Segment];
  const TTimeField& field = stream.Time(segment, part.Field);
  placed = {part.Segment, part.Field, timeline.Place(part.Start), 0, 0};
  if (field.Width) {
    const double secondsPerUnit = stream.SecondsPerUnit(segment, field);
    if (!(secondsPerUnit > 0)) return false;
    // The double's range is checked before it becomes an integer: converting
    // one out of range is undefined.
    const double units = std::round(placed.Start / secondsPerUnit);
    if (!std::isfinite(units) || units >= 0x1p64) return false;
    placed.Value = units <= 0 ? 0 : static_cast<uint64_t>(units);
    if (field.Width == 4 && placed.Value > 0xFFFFFFFFu) return false;
    placed.Start = static_cast<double>(placed.Value) * secondsPerUnit;
  }
  placed.End = placed.Start + (part.End - part.Start);
  return true;
}

// `seconds` in ticks of `secondsPerUnit`, rounded up; 0 for none.
uint64_t Ticks(double seconds, double secondsPerUnit) {
  double ticks = std::ceil(seconds / secondsPerUnit);
  return !(ticks > 0) ? 0 : ticks >= 0x1p64 ? UINT64_MAX : static_cast<uint64_t>(ticks);
}

// Leaves out the samples of `part` from where `next` (of the same track)
// starts: the edits that do so go to `edits`.
void TrimEnd(const TParsedStream& stream, const TAppendedBytes& bytes, TFilePart& part, const TFilePart& next,
             TStreamEdits& edits) {
  const TMediaSegment& segment = stream.Segments[part.Segment];
  const TTimeField& field = stream.Time(segment, part.Field);
  const double secondsPerUnit = stream.SecondsPerUnit(segment, field);
  const TMediaSegment& nextSegment = stream.Segments[next.Segment];
  const TTimeField& nextField = stream.Time(nextSegment, next.Field);
  const double nextSecondsPerUnit = stream.SecondsPerUnit(nextSegment, nextField);
  if (stream.Format == EStreamFormat::Mp4) {
    // What the next part presents first: its first sample, which a decoder
    // starts from.
    const std::string nextMoof = bytes.Read(nextSegment.Offset, nextSegment.HeadSize);
    double presented =
        next.Start + static_cast<double>(FirstCompositionOffset(nextMoof, nextField.Position)) * nextSecondsPerUnit;
    TSampleCut cut{Ticks(next.Start - SameTime - part.Start, secondsPerUnit),
                   static_cast<int64_t>(std::min<uint64_t>(Ticks(presented - SameTime - part.Start, secondsPerUnit),
                                                           INT64_MAX))};
    const std::string moof = bytes.Read(segment.Offset, segment.HeadSize);
    uint64_t ticks = KeepLeadingSamples(moof, segment.Offset, field.Position,
                                        DefaultDurationOf(stream, segment, field), cut, edits.Writes);
    // Its last frame now lasts until the next part starts.
    part.End = std::min(next.Start, part.Start + static_cast<double>(ticks) * secondsPerUnit);
    return;
  }
  std::vector<TTrackTime> limits = FirstBlockTimes(stream, nextSegment, bytes);
  for (TTrackTime& limit : limits) {
    double at = next.Start + static_cast<double>(limit.Time) * nextSecondsPerUnit - SameTime;
    double ticks = std::ceil((at - part.Start) / secondsPerUnit);
    limit.Time = static_cast<int64_t>(std::clamp(ticks, -65536.0, 65536.0));  // block times are 16 bits
  }
  KeepBlocksBefore(stream, segment, bytes, limits, edits.Cuts);
  part.End = std::min(part.End, next.Start);
}

// Leaves the samples of the segment's time field out (MP4; a WebM Cluster is
// left out whole). `moof` holds the segment's head once read, for its other
// fields.
void LeaveOut(const TParsedStream& stream, const TAppendedBytes& bytes, const TMediaSegment& segment, uint32_t field,
              std::string& moof, TStreamEdits& edits) {
  if (stream.Format != EStreamFormat::Mp4) return;
  if (moof.empty()) moof = bytes.Read(segment.Offset, segment.HeadSize);
  KeepLeadingSamples(moof, segment.Offset, stream.Time(segment, field).Position, 0, {0, 0}, edits.Writes);
}

}  // namespace

TStreamPlan PlanStream(const TParsedStream& stream, const TAppendedBytes& bytes) {
  // Chosen in place, so that the plan costs no more than the parts it is chosen from.
  TStreamPlan plan;
  std::vector<TPlacedPart>& parts = plan.Parts;
  parts = PresentedParts(stream, bytes);
  // By track, then time; parts at one time in the order they were appended.
  std::sort(parts.begin(), parts.end(), [&](const TPlacedPart& a, const TPlacedPart& b) {
    uint32_t trackA = TrackOf(stream, a), trackB = TrackOf(stream, b);
    if (trackA != trackB) return trackA < trackB;
    if (a.Start != b.Start) return a.Start < b.Start;
    return a.Segment != b.Segment ? a.Segment < b.Segment : a.Field < b.Field;
  });
  size_t kept = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const TPlacedPart part = parts[i];
    if (kept == 0 || TrackOf(stream, parts[kept - 1]) != TrackOf(stream, part)) {
      parts[kept++] = part;
      continue;
    }
    TPlacedPart& last = parts[kept - 1];
    if (std::fabs(part.Start - last.Start) < SameTime) {
      bool longer = part.End > last.End + SameTime, shorter = part.End < last.End - SameTime;
      if (longer || (!shorter && part.Segment > last.Segment)) last = part;
      continue;
    }
    if (part.End > last.End + SameTime) parts[kept++] = part;
  }
  parts.resize(kept);
  return plan;
}

void AddHeld(const TStreamPlan& plan, std::vector<TTimeRange>& held) {
  // Parts that follow each other in a track's time are one range already:
  // what is held grows with the gaps, not with the parts.
  const size_t first = held.size();
  for (const TPlacedPart& part : plan.Parts) {
    if (held.size() > first && part.Start >= held.back().Start && part.Start <= held.back().End + TTimeline::MinGap)
      held.back().End = std::max(held.back().End, part.End);
    else
      held.push_back({part.Start, part.End});
  }
}

TOrderedStream OrderSegments(const TParsedStream& stream, const TAppendedBytes& bytes, TStreamPlan&& plan,
                             const TTimeline& timeline) {
  std::vector<TFilePart> parts;
  parts.reserve(plan.Parts.size());
  for (const TPlacedPart& part : plan.Parts) {
    TFilePart placed;
    if (Retime(stream, part, timeline, placed)) parts.push_back(placed);
  }
  plan = {};
  TStreamEdits edits;
  for (size_t i = 1; i < parts.size(); ++i)
    if (parts[i].Start < parts[i - 1].End && TrackOf(stream, parts[i]) == TrackOf(stream, parts[i - 1]))
      TrimEnd(stream, bytes, parts[i - 1], parts[i], edits);

  // The segments in the order of their earliest part, each with its parts.
  std::vector<uint32_t> bySegment(parts.size());
  std::iota(bySegment.begin(), bySegment.end(), 0);
  std::sort(bySegment.begin(), bySegment.end(), [&](uint32_t a, uint32_t b) {
    return parts[a].Segment != parts[b].Segment ? parts[a].Segment < parts[b].Segment : parts[a].Field < parts[b].Field;
  });
  std::vector<std::pair<double, uint32_t>> segmentOrder;  // earliest start, where its parts begin in bySegment
  size_t segments = 0;
  for (size_t i = 0; i < bySegment.size(); ++i)
    segments += i == 0 || parts[bySegment[i - 1]].Segment != parts[bySegment[i]].Segment;
  segmentOrder.reserve(segments);
  for (size_t i = 0; i < bySegment.size(); ++i) {
    const TFilePart& part = parts[bySegment[i]];
    if (i > 0 && parts[bySegment[i - 1]].Segment == part.Segment)
      segmentOrder.back().first = std::min(segmentOrder.back().first, part.Start);
    else
      segmentOrder.emplace_back(part.Start, static_cast<uint32_t>(i));
  }
  std::stable_sort(segmentOrder.begin(), segmentOrder.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  // Which segments go in, in order (where their parts begin in bySegment),
  // with the times of their kept parts written and the samples of the
  // others left out.
  std::vector<uint32_t> added;
  added.reserve(segments);
  TTrackEnds ends;
  for (const auto& [earliest, first] : segmentOrder) {
    const TMediaSegment& segment = stream.Segments[parts[bySegment[first]].Segment];
    // Fields not in the plan, and parts that would go back in their track's
    // time, leave their samples out.
    uint32_t kept = 0;
    size_t at = first;
    std::string moof;
    for (uint32_t field = 0; field < segment.TimeCount; ++field) {
      const TFilePart* part = at < bySegment.size() && parts[bySegment[at]].Segment == parts[bySegment[first]].Segment &&
                                      parts[bySegment[at]].Field == field
                                  ? &parts[bySegment[at++]]
                                  : nullptr;
      const TTimeField& time = stream.Time(segment, field);
      if (part && part->Start >= ends[time.Track] - SameTime) {
        ends[time.Track] = part->End;
        ++kept;
      } else {
        LeaveOut(stream, bytes, segment, field, moof, edits);
      }
    }
    if (kept == 0 || (stream.Format == EStreamFormat::Webm && kept < segment.TimeCount)) continue;
    added.push_back(first);
  }
  segmentOrder = {};
  edits.Sort();

  TOrderedStream ordered;
  bool hasInit = false;
  uint32_t currentInit = 0;
  std::vector<TPatch> times;
  for (uint32_t first : added) {
    const uint32_t index = parts[bySegment[first]].Segment;
    const TMediaSegment& segment = stream.Segments[index];
    // Its parts' times where they now lie (a field whose samples are left
    // out may take one too: it holds no sample to place).
    times.clear();
    for (size_t at = first; at < bySegment.size() && parts[bySegment[at]].Segment == index; ++at) {
      const TFilePart& part = parts[bySegment[at]];
      const TTimeField& time = stream.Time(segment, part.Field);
      if (time.Width) times.push_back({time.Position, time.Width, part.Value});
    }
    bool webm = stream.Format == EStreamFormat::Webm;
    if (!hasInit || (segment.Init != currentInit && !webm)) {
      const uint32_t init = webm ? 0 : segment.Init;
      AddInit(ordered, stream, init);
      if (!hasInit) ordered.Tracks = stream.Inits[init].Tracks;
      ordered.Switches = ordered.Switches || hasInit;
      hasInit = true;
      currentInit = segment.Init;
    }
    AddSegment(ordered, stream, bytes, segment, edits, times);
    ++ordered.SegmentCount;
  }
  // qtdemux, reading a stream, takes no last box shorter than the 16 bytes
  // of a large box header: a padding box after it lets a last mdat with one
  // small frame in go through.
  if (stream.Format == EStreamFormat::Mp4 && ordered.SegmentCount > 0)
    AddBytes(ordered, std::string("\0\0\0\x10" "free", 8) + std::string(8, '\0'));
  return ordered;
}

}  // namespace tavikon::streams
