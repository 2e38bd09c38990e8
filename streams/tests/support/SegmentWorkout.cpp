#include "SegmentWorkout.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "streams/Mp4Segments.h"
#include "streams/SegmentOrder.h"
#include "streams/WebmSegments.h"

namespace tavikon::streams::testing {

void WorkOutSegments(const uint8_t* data, size_t size) {
  if (size < 2) return;
  bool webm = data[0] & 1;
  size_t cut = 1 + ((data[0] >> 1) | (size_t{data[1]} << 7));
  std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<TRecordedAppend> appends;
  for (size_t at = 0, index = 0; at < bytes.size(); at += cut, ++index)
    appends.push_back({at, cut, (index % 3 == 1 ? -1.4 : 0.0) * static_cast<double>(data[1] & 7), data[1] == 0xFF});

  TAppendedBytes appended;
  appended.OpenMemory(bytes, appends);
  TParsedStream stream;
  std::atomic<bool> cancel{false};
  if (webm)
    ReadWebmSegments(appended, cancel, stream);
  else
    ReadMp4Segments(appended, cancel, stream);
  TStreamPlan plan = PlanStream(stream, appended);
  std::vector<TTimeRange> held;
  AddHeld(plan, held);
  TOrderedStream ordered = OrderSegments(stream, appended, plan, TTimeline(std::move(held)));
  uint64_t total = 0;
  std::string piece;
  for (const TPiece& each : ordered.Pieces) {
    if (!each.FromFile) {
      total += each.Bytes.size();
      continue;
    }
    piece.resize(each.Range.Size);
    if (!appended.ReadFileRange(each.Range, piece.data())) abort();
    total += each.Range.Size;
  }
  if (total != ordered.Size) abort();
}

}  // namespace tavikon::streams::testing
