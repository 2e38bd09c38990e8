#include "streams/SegmentOrder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "streams/BigEndian.h"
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

// What each track has reached so far.
class TTrackEnds {
 public:
  double& operator[](uint64_t track) {
    for (auto& [id, end] : FEnds)
      if (id == track) return end;
    FEnds.emplace_back(track, -INFINITY);
    return FEnds.back().second;
  }

 private:
  std::vector<std::pair<uint64_t, double>> FEnds;
};

// The track of a part, placed or in the file.
template <typename TPart>
uint64_t TrackOf(const TParsedStream& stream, const TPart& part) {
  return stream.Segments[part.Segment].Times[part.Field].Track;
}

// Every part each segment has, at the time the page presented it.
std::vector<TPlacedPart> PresentedParts(const TParsedStream& stream, const TAppendedBytes& bytes) {
  std::vector<TPlacedPart> parts;
  TTrackEnds ends;
  double groupEnd = -INFINITY;
  for (uint32_t index = 0; index < stream.Segments.size() && index < UINT32_MAX; ++index) {
    const TMediaSegment& segment = stream.Segments[index];
    const TRecordedAppend& append = bytes.Append(segment.Append);
    size_t first = parts.size();
    double earliest = INFINITY;
    for (uint32_t f = 0; f < segment.Times.size() && f < UINT32_MAX; ++f) {
      const TTimeField& field = segment.Times[f];
      double start = field.Width ? static_cast<double>(field.Value) * field.SecondsPerUnit + append.TimestampOffset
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

uint64_t DefaultDurationOf(const TParsedStream& stream, const TMediaSegment& segment, uint64_t track) {
  for (const TTrack& each : stream.Inits[segment.Init].Tracks)
    if (each.Id == track) return each.DefaultDuration;
  return 0;
}

// A part as it lies in the file.
struct TFilePart {
  uint32_t Segment = 0;
  uint32_t Field = 0;
  double Start = 0;
  double End = 0;
};

// Writes the part's time in the file into its time field; false when the
// field cannot hold it.
bool Retime(TMediaSegment& segment, const TPlacedPart& part, const TTimeline& timeline, TFilePart& placed) {
  const TTimeField& field = segment.Times[part.Field];
  placed = {part.Segment, part.Field, timeline.Place(part.Start), 0};
  if (field.Width) {
    if (!(field.SecondsPerUnit > 0)) return false;
    double units = std::round(placed.Start / field.SecondsPerUnit);
    uint64_t value = units < 0 ? 0 : static_cast<uint64_t>(std::min(units, 1.8e19));
    if (units >= 1.8e19 || (field.Width == 4 && value > 0xFFFFFFFFu)) return false;
    WriteBigEndian(segment.Head, field.Position, field.Width, value);
    placed.Start = static_cast<double>(value) * field.SecondsPerUnit;
  }
  placed.End = placed.Start + (part.End - part.Start);
  return true;
}

// `seconds` in ticks of `secondsPerUnit`, rounded up; 0 for none.
uint64_t Ticks(double seconds, double secondsPerUnit) {
  double ticks = std::ceil(seconds / secondsPerUnit);
  return ticks <= 0 ? 0 : static_cast<uint64_t>(std::min(ticks, 1.8e19));
}

// Leaves out the samples of `part` from where `next` (of the same track) starts.
void TrimEnd(TParsedStream& stream, const TAppendedBytes& bytes, TFilePart& part, const TFilePart& next) {
  TMediaSegment& segment = stream.Segments[part.Segment];
  const TTimeField& field = segment.Times[part.Field];
  const TMediaSegment& nextSegment = stream.Segments[next.Segment];
  const TTimeField& nextField = nextSegment.Times[next.Field];
  if (stream.Format == EStreamFormat::Mp4) {
    // What the next part presents first: its first sample, which a decoder
    // starts from.
    double presented = next.Start + static_cast<double>(FirstCompositionOffset(nextSegment.Head, nextField.Position)) *
                                        nextField.SecondsPerUnit;
    TSampleCut cut{Ticks(next.Start - SameTime - part.Start, field.SecondsPerUnit),
                   static_cast<int64_t>(std::min<uint64_t>(
                       Ticks(presented - SameTime - part.Start, field.SecondsPerUnit), INT64_MAX))};
    uint64_t ticks =
        KeepLeadingSamples(segment.Head, field.Position, DefaultDurationOf(stream, segment, field.Track), cut);
    // Its last frame now lasts until the next part starts.
    part.End = std::min(next.Start, part.Start + static_cast<double>(ticks) * field.SecondsPerUnit);
    return;
  }
  std::vector<TTrackTime> limits = FirstBlockTimes(nextSegment, bytes);
  for (TTrackTime& limit : limits) {
    double at = next.Start + static_cast<double>(limit.Time) * nextField.SecondsPerUnit - SameTime;
    double ticks = std::ceil((at - part.Start) / field.SecondsPerUnit);
    limit.Time = static_cast<int64_t>(std::clamp(ticks, -65536.0, 65536.0));  // block times are 16 bits
  }
  KeepBlocksBefore(segment, bytes, limits);
  part.End = std::min(part.End, next.Start);
}

void LeaveOut(TParsedStream& stream, size_t segmentIndex, size_t field) {
  TMediaSegment& segment = stream.Segments[segmentIndex];
  if (stream.Format == EStreamFormat::Mp4) KeepLeadingSamples(segment.Head, segment.Times[field].Position, 0, {0, 0});
}

void AddBytes(TOrderedStream& ordered, const std::string& bytes) {
  ordered.Pieces.push_back({bytes, {}, false});
  ordered.Size += bytes.size();
}

}  // namespace

TStreamPlan PlanStream(const TParsedStream& stream, const TAppendedBytes& bytes) {
  std::vector<TPlacedPart> parts = PresentedParts(stream, bytes);
  std::vector<uint32_t> order(parts.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    uint64_t trackA = TrackOf(stream, parts[a]), trackB = TrackOf(stream, parts[b]);
    return trackA != trackB ? trackA < trackB : parts[a].Start < parts[b].Start;
  });
  TStreamPlan plan;
  for (uint32_t index : order) {
    const TPlacedPart& part = parts[index];
    if (plan.Parts.empty() || TrackOf(stream, plan.Parts.back()) != TrackOf(stream, part)) {
      plan.Parts.push_back(part);
      continue;
    }
    TPlacedPart& last = plan.Parts.back();
    if (std::fabs(part.Start - last.Start) < SameTime) {
      bool longer = part.End > last.End + SameTime, shorter = part.End < last.End - SameTime;
      if (longer || (!shorter && part.Segment > last.Segment)) last = part;
      continue;
    }
    if (part.End > last.End + SameTime) plan.Parts.push_back(part);
  }
  return plan;
}

void AddHeld(const TStreamPlan& plan, std::vector<TTimeRange>& held) {
  for (const TPlacedPart& part : plan.Parts) held.push_back({part.Start, part.End});
}

TOrderedStream OrderSegments(TParsedStream& stream, const TAppendedBytes& bytes, const TStreamPlan& plan,
                             const TTimeline& timeline) {
  std::vector<TFilePart> parts;
  parts.reserve(plan.Parts.size());
  for (const TPlacedPart& part : plan.Parts) {
    TFilePart placed;
    if (Retime(stream.Segments[part.Segment], part, timeline, placed)) parts.push_back(placed);
  }
  for (size_t i = 1; i < parts.size(); ++i)
    if (parts[i].Start < parts[i - 1].End && TrackOf(stream, parts[i]) == TrackOf(stream, parts[i - 1]))
      TrimEnd(stream, bytes, parts[i - 1], parts[i]);

  // The segments in the order of their earliest part, each with its parts.
  std::vector<uint32_t> bySegment(parts.size());
  std::iota(bySegment.begin(), bySegment.end(), 0);
  std::sort(bySegment.begin(), bySegment.end(), [&](uint32_t a, uint32_t b) {
    return parts[a].Segment != parts[b].Segment ? parts[a].Segment < parts[b].Segment : parts[a].Field < parts[b].Field;
  });
  std::vector<std::pair<double, uint32_t>> segmentOrder;  // earliest start, where its parts begin in bySegment
  for (size_t i = 0; i < bySegment.size(); ++i) {
    const TFilePart& part = parts[bySegment[i]];
    if (i > 0 && parts[bySegment[i - 1]].Segment == part.Segment)
      segmentOrder.back().first = std::min(segmentOrder.back().first, part.Start);
    else
      segmentOrder.emplace_back(part.Start, static_cast<uint32_t>(i));
  }
  std::stable_sort(segmentOrder.begin(), segmentOrder.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  TOrderedStream ordered;
  bool hasInit = false;
  size_t currentInit = 0;
  TTrackEnds ends;
  for (const auto& [earliest, first] : segmentOrder) {
    size_t index = parts[bySegment[first]].Segment;
    TMediaSegment& segment = stream.Segments[index];
    // Fields not in the plan, and parts that would go back in their track's
    // time, leave their samples out.
    size_t kept = 0;
    size_t at = first;
    for (size_t field = 0; field < segment.Times.size(); ++field) {
      const TFilePart* part = at < bySegment.size() && parts[bySegment[at]].Segment == index &&
                                      parts[bySegment[at]].Field == field
                                  ? &parts[bySegment[at++]]
                                  : nullptr;
      if (part && part->Start >= ends[segment.Times[field].Track] - SameTime) {
        ends[segment.Times[field].Track] = part->End;
        ++kept;
      } else {
        LeaveOut(stream, index, field);
      }
    }
    if (kept == 0 || (stream.Format == EStreamFormat::Webm && kept < segment.Times.size())) continue;
    bool webm = stream.Format == EStreamFormat::Webm;
    if (!hasInit || (segment.Init != currentInit && !webm)) {
      const TInitSegment& init = stream.Inits[webm ? 0 : segment.Init];
      AddBytes(ordered, init.Bytes);
      if (!hasInit) ordered.Tracks = init.Tracks;
      ordered.Switches = ordered.Switches || hasInit;
      hasInit = true;
      currentInit = segment.Init;
    }
    AddBytes(ordered, segment.Head);
    ordered.Pieces.insert(ordered.Pieces.end(), segment.Body.begin(), segment.Body.end());
    ordered.Size += segment.BodySize;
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
