/*
 * Drives the segment readers with arbitrary bytes and aborts when the ordered stream cannot be
 * read back in full. Two leading bytes set the parameters, the rest becomes the recorded appends,
 * and these pass through parsing, planning and ordering to a reader.
 */
#include "SegmentWorkout.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "streams/Mp4Segments.h"
#include "streams/WebmSegments.h"

namespace tavikon::streams::testing {

TOrderedStream OrderAlone(const TParsedStream& stream, const TAppendedBytes& bytes) {
  TStreamPlan plan = PlanStream(stream, bytes);
  std::vector<TTimeRange> held;
  AddHeld(plan, held);
  return OrderSegments(stream, bytes, std::move(plan), TTimeline(std::move(held)));
}

void WorkOutSegments(const uint8_t* data, size_t size) {
  if (size < 2) return;
  bool webm = data[0] & 1;
  // Gives 1 to 32768, never 0, so the loop below always advances; bytes 5 and 1 give 1 + (2 | 128)
  // = 131.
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
  TOrderedStream ordered = OrderAlone(stream, appended);
  TOrderedReader reader(ordered, appended);
  std::string chunk(4096, '\0');
  uint64_t total = 0;
  // The starting 1 only lets the loop begin; total adds what each Read reported.
  for (uint64_t filled = 1; filled > 0; total += filled)
    if (!reader.Read(chunk.data(), chunk.size(), filled)) abort();
  if (total != ordered.Size) abort();
}

}  // namespace tavikon::streams::testing
