// What a page can make the segment readers hold and do: a recording of many
// small segments, of many different init segments, of huge elements where
// small ones belong, or of absurd offsets is read in memory that grows by a
// small, fixed amount per segment, in time that grows with its bytes.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>

#include "AllocationPeak.h"
#include "SegmentWorkout.h"
#include "StreamMedia.h"
#include "streams/Mp4Segments.h"
#include "streams/WebmSegments.h"

namespace tavikon::streams::testing {
namespace {

std::string Number(uint64_t value, int width) {
  std::string bytes(width, '\0');
  for (int i = width; i-- > 0; value >>= 8) bytes[i] = static_cast<char>(value & 0xFF);
  return bytes;
}

std::string Box(const std::string& type, const std::string& payload) {
  return Number(payload.size() + 8, 4) + type + payload;
}

std::string FullBox(const std::string& type, int version, const std::string& payload) {
  return Box(type, Number(uint64_t(version) << 24, 4) + payload);
}

// ftyp and a moov with one audio track counting 1000 ticks a second.
std::string Mp4Init() {
  std::string sampleEntries = FullBox("stsd", 0, Number(1, 4) + Box("mp4a", std::string(28, '\0')));
  std::string track = FullBox("tkhd", 0, Number(0, 8) + Number(1, 4) + Number(0, 8)) +
                      Box("mdia", FullBox("mdhd", 0, Number(0, 8) + Number(1000, 4) + Number(0, 8)) +
                                      FullBox("hdlr", 0, Number(0, 4) + "soun" + Number(0, 13)) +
                                      Box("minf", Box("stbl", sampleEntries)));
  return Box("ftyp", "isom" + Number(0, 4)) + Box("moov", Box("trak", track));
}

// A moof with `count` track fragments of the one track, each starting at
// `time` ticks, and an empty mdat.
std::string Mp4Fragment(uint64_t time, size_t count = 1) {
  std::string fragments;
  for (size_t i = 0; i < count; ++i)
    fragments += Box("traf", FullBox("tfhd", 0, Number(1, 4)) + FullBox("tfdt", 1, Number(time, 8)));
  return Box("moof", FullBox("mfhd", 0, Number(1, 4)) + fragments) + Box("mdat", "");
}

// A recording's data file, written append by append.
class TRecording {
 public:
  explicit TRecording(const std::string& path) : FPath(path), FFile(path, std::ios::binary) {}

  // One append: `bytes`, then `zeros` zero bytes (a hole in the file).
  void Append(const std::string& bytes, uint64_t zeros = 0, double offset = 0) {
    FFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FFile.seekp(static_cast<std::streamoff>(zeros), std::ios::cur);
    FAppends.push_back({FSize, bytes.size() + zeros, offset, false});
    FSize += bytes.size() + zeros;
    FEndsInHole = zeros > 0;
  }

  const std::vector<TRecordedAppend>& Close() {
    if (FEndsInHole) {
      FFile.seekp(static_cast<std::streamoff>(FSize) - 1);
      FFile.put('\0');
    }
    FFile.close();
    return FAppends;
  }

 private:
  std::string FPath;
  std::ofstream FFile;
  std::vector<TRecordedAppend> FAppends;
  uint64_t FSize = 0;
  bool FEndsInHole = false;
};

TEST(HostileStreamTest, ARecordingCostsLittleMemoryPerSegmentWhateverThePageAppends) {
  constexpr uint64_t MiB = 1 << 20;
  const std::string tick = Element("\xE7", std::string(1, '\x01'));
  const std::string block = Element("\xA3", std::string("\x81\x00\x00\x80", 4) + "frame");
  struct TCase {
    const char* Name;
    bool Webm;
    std::function<void(TRecording&)> Record;
    size_t Segments;  // in the ordered stream
    uint64_t Memory;  // the most the reading and ordering may hold
  } cases[] = {
      {"a million small moof and mdat pairs", false,
       [](TRecording& recording) {
         recording.Append(Mp4Init());
         std::string appends;
         for (uint64_t n = 0; n < 1000000; ++n) {
           appends += Mp4Fragment(n * 20);
           if (appends.size() > MiB) {
             recording.Append(appends);
             appends.clear();
           }
         }
         recording.Append(appends);
       },
       // About 135 bytes a segment are held now, 530 before.
       1000000, 64 * MiB + 1000000 * 160},
      {"a Cluster Timecode of 96 MiB", true,
       [&](TRecording& recording) {
         recording.Append(WebmInit());
         recording.Append(Element("\x1F\x43\xB6\x75", tick + block));
         recording.Append(Element("\x1F\x43\xB6\x75", Element("\xE7", "", 96 * MiB), 96 * MiB + 9),
                          96 * MiB);
         recording.Append(Element("\x1F\x43\xB6\x75", Element("\xE7", std::string(1, '\x02')) + block));
       },
       2, 16 * MiB},
      // Its time was converted to an integer out of range (the sanitizer build says so).
      {"an offset of 1e300", false,
       [](TRecording& recording) {
         recording.Append(Mp4Init());
         recording.Append(Mp4Fragment(0));
         recording.Append(Mp4Fragment(20), 0, 1e300);
         recording.Append(Mp4Fragment(40));
       },
       2, 16 * MiB},
      // Every fragment but one was left out by a pass over all of them: hours.
      {"a moof of half a million track fragments", false,
       [](TRecording& recording) {
         recording.Append(Mp4Init());
         recording.Append(Mp4Fragment(0, 500000));
       },
       1, 128 * MiB},
      // Each init segment was compared with every one before it: hours.
      {"a million different init segments, then the first again", false,
       [](TRecording& recording) {
         recording.Append(Mp4Init() + Mp4Fragment(0));
         std::string appends;
         for (uint64_t n = 0; n < 1000000; ++n) {
           appends += Box("moov", Box("free", Number(n, 8)));
           if (appends.size() > MiB) {
             recording.Append(appends);
             appends.clear();
           }
         }
         recording.Append(appends + Mp4Init() + Mp4Fragment(20));
       },
       2, 64 * MiB},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TTempFolder folder;
    TRecording recording(folder.Path() + "/appends");
    test.Record(recording);
    const std::vector<TRecordedAppend>& appends = recording.Close();

    ResetAllocationPeak();
    TAppendedBytes bytes;
    std::string error;
    ASSERT_TRUE(bytes.Open(folder.Path() + "/appends", appends, error)) << error;
    TParsedStream stream;
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(test.Webm ? ReadWebmSegments(bytes, cancel, stream) : ReadMp4Segments(bytes, cancel, stream));
    TOrderedStream ordered = OrderAlone(stream, bytes);
    EXPECT_LE(AllocationPeak(), test.Memory);
    EXPECT_EQ(ordered.SegmentCount, test.Segments);
  }
}

}  // namespace
}  // namespace tavikon::streams::testing
