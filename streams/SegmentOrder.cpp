#include "streams/SegmentOrder.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "streams/BigEndian.h"

namespace tavikon::streams {
namespace {

// Starts this close are the same start: timescales round differently.
constexpr double SameStart = 0.0005;

bool InSequenceMode(const TAppendedBytes& bytes) {
  for (size_t i = 0; i < bytes.AppendCount(); ++i)
    if (bytes.Append(i).SequenceMode) return true;
  return false;
}

// Moves the segment's time fields by `shift` seconds; false when a field
// cannot hold the new time.
bool Retime(TMediaSegment& segment, double shift) {
  for (const TTimeField& field : segment.Times) {
    double moved = std::round(static_cast<double>(field.Value) + shift / field.SecondsPerUnit);
    uint64_t value = moved < 0 ? 0 : static_cast<uint64_t>(moved);
    if (moved >= 18446744073709549568.0 || (field.Width == 4 && value > 0xFFFFFFFFu)) return false;
    WriteBigEndian(segment.Head, field.Position, field.Width, value);
  }
  return true;
}

void AddBytes(TOrderedStream& ordered, const std::string& bytes) {
  ordered.Pieces.push_back({bytes, {}, false});
  ordered.Size += bytes.size();
}

}  // namespace

double PresentedStart(const TMediaSegment& segment, const TAppendedBytes& bytes) {
  return segment.Start + bytes.Append(segment.Append).TimestampOffset;
}

bool EarliestStart(const TParsedStream& stream, const TAppendedBytes& bytes, double& earliest) {
  bool any = false;
  for (const TMediaSegment& segment : stream.Segments) {
    if (segment.Times.empty()) continue;
    double start = PresentedStart(segment, bytes);
    earliest = any ? std::min(earliest, start) : start;
    any = true;
  }
  return any;
}

TOrderedStream OrderSegments(TParsedStream& stream, const TAppendedBytes& bytes, double base) {
  std::vector<TMediaSegment>& segments = stream.Segments;
  // A segment without a time of its own follows the one appended before it.
  std::vector<double> starts(segments.size());
  for (size_t i = 0; i < segments.size(); ++i) {
    if (!segments[i].Times.empty() || i == 0)
      starts[i] = PresentedStart(segments[i], bytes);
    else
      starts[i] = starts[i - 1] + segments[i - 1].Duration;
  }
  std::vector<size_t> order(segments.size());
  std::iota(order.begin(), order.end(), 0);
  if (!InSequenceMode(bytes))
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return starts[a] < starts[b]; });

  std::vector<size_t> kept;
  for (size_t index : order) {
    if (!kept.empty()) {
      size_t last = kept.back();
      if (std::fabs(starts[index] - starts[last]) < SameStart) {
        kept.back() = std::max(index, last);  // the later append replaced the earlier one
        continue;
      }
      if (segments[last].Duration > 0 && starts[index] < starts[last] + segments[last].Duration - SameStart &&
          starts[index] > starts[last])
        continue;
    }
    kept.push_back(index);
  }

  TOrderedStream ordered;
  bool hasInit = false;
  size_t currentInit = 0;
  for (size_t index : kept) {
    TMediaSegment& segment = segments[index];
    if (!segment.Times.empty() && !Retime(segment, bytes.Append(segment.Append).TimestampOffset - base)) continue;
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
  return ordered;
}

}  // namespace tavikon::streams
