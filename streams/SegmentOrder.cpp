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

}  // namespace

double PresentedStart(const TMediaSegment& segment, const TAppendedBytes& bytes) {
  return segment.Start + bytes.Append(segment.Append).TimestampOffset;
}

bool EarliestStart(const TParsedStream& stream, const TAppendedBytes& bytes, double& earliest) {
  bool any = false;
  for (const TMediaSegment& segment : stream.Segments) {
    if (segment.TimeCount == 0) continue;
    double start = PresentedStart(segment, bytes);
    earliest = any ? std::min(earliest, start) : start;
    any = true;
  }
  return any;
}

TOrderedStream OrderSegments(TParsedStream& stream, const TAppendedBytes& bytes, double base) {
  const std::deque<TMediaSegment>& segments = stream.Segments;
  // A segment without a time of its own follows the one appended before it.
  std::vector<double> starts(segments.size());
  for (size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].TimeCount > 0 || i == 0)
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
    const TMediaSegment& segment = segments[index];
    const double shift = bytes.Append(segment.Append).TimestampOffset - base;
    if (!CanMove(stream, segment, shift)) continue;
    bool webm = stream.Format == EStreamFormat::Webm;
    if (!hasInit || (segment.Init != currentInit && !webm)) {
      const uint32_t init = webm ? 0 : segment.Init;
      AddInit(ordered, stream, init);
      if (!hasInit) ordered.Tracks = stream.Inits[init].Tracks;
      ordered.Switches = ordered.Switches || hasInit;
      hasInit = true;
      currentInit = segment.Init;
    }
    AddSegment(ordered, stream, bytes, segment, shift);
    ++ordered.SegmentCount;
  }
  return ordered;
}

}  // namespace tavikon::streams
