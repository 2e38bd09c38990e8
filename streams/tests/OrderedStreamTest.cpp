// The byte stream a demuxer reads, as laid out from the recorded file: the
// parts that stay as recorded, the heads made anew, the numbers written over.

#include <gtest/gtest.h>

#include <atomic>

#include "SegmentWorkout.h"
#include "StreamMedia.h"
#include "streams/WebmSegments.h"

namespace tavikon::streams::testing {
namespace {

std::string SimpleBlock(char track, const std::string& frame) {
  return Element("\xA3", std::string(1, static_cast<char>(0x80 | track)) + std::string("\x00\x00\x80", 3) + frame);
}

// The head a Cluster gets in the ordered stream: its size and Timecode in 8 bytes each.
std::string ClusterHead(uint64_t bodySize, uint64_t timecode) {
  std::string head("\x1F\x43\xB6\x75\x01", 5);
  for (int i = 6; i >= 0; --i) head += static_cast<char>(((10 + bodySize) >> (8 * i)) & 0xFF);
  head += std::string("\xE7\x88", 2);
  for (int i = 7; i >= 0; --i) head += static_cast<char>((timecode >> (8 * i)) & 0xFF);
  return head;
}

TEST(OrderedStreamTest, WebmClustersGetHeadsOfTheirOwnAndTheFirstInitSegmentsTrackNumbers) {
  // A rendition switch to an init segment that numbers its video track 2;
  // the second rendition's Cluster carries a PrevSize between its blocks.
  const std::string first = WebmInit(1), second = WebmInit(2);
  const std::string block = SimpleBlock(1, "first"), a = SimpleBlock(2, "a"), b = SimpleBlock(2, "b");
  const std::vector<std::string> appends{
      first + Element("\x1F\x43\xB6\x75", Element("\xE7", std::string(1, '\0')) + block),
      second + Element("\x1F\x43\xB6\x75", Element("\xE7", "\x05") + a + Element("\xAB", "\x10") + b)};
  TTempFolder folder;
  TRecordedBuffer recorded = Record(folder.Path(), "video/webm", appends, 0, 7);
  TAppendedBytes bytes;
  std::string error;
  ASSERT_TRUE(bytes.Open(recorded.DataFile, recorded.Appends, error)) << error;
  TParsedStream stream;
  std::atomic<bool> cancel{false};
  ASSERT_TRUE(ReadWebmSegments(bytes, cancel, stream));
  TOrderedStream ordered = OrderAlone(stream, bytes);

  TOrderedReader reader(ordered, bytes);
  std::string read, chunk(5, '\0');  // reads that end inside the numbers written over
  for (uint64_t filled = 1; filled > 0; read.append(chunk, 0, filled))
    ASSERT_TRUE(reader.Read(chunk.data(), chunk.size(), filled));
  const std::string renumbered = SimpleBlock(1, "a") + SimpleBlock(1, "b");
  EXPECT_EQ(read, stream.Inits[0].Bytes + ClusterHead(block.size(), 0) + block +
                      ClusterHead(renumbered.size(), 5) + renumbered);
  EXPECT_EQ(read.size(), ordered.Size);
}

}  // namespace
}  // namespace tavikon::streams::testing
