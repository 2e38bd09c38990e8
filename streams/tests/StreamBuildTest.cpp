// Building one file from recorded appends, checked the way a user's player
// would see it: ffprobe's streams and duration, and a full decode that prints
// nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "StreamMedia.h"
#include "streams/StreamBuild.h"

namespace tavikon::streams::testing {
namespace {

const char* const Sources =
    "-f lavfi -i testsrc=size=320x240:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 ";

// Six seconds of H.264 (two renditions, 320x240 and 160x120) and AAC; of VP9
// and Opus; of VP8 and Vorbis: made once for all tests.
class StreamBuildTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Media = new TTempFolder;
    Mp4 = MakeDash(Media->Path(),
                   std::string(Sources) +
                       "-map 0:v -map 0:v -map 1:a -c:v libx264 -s:v:0 320x240 -s:v:1 160x120 -g 25 "
                       "-keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac",
                   "mp4");
    Vp9 = MakeDash(Media->Path(),
                   std::string(Sources) +
                       "-map 0:v -map 1:a -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -g 25 -keyint_min 25 "
                       "-c:a libopus",
                   "webm");
    TTempFolder vp8;
    Vp8 = MakeDash(vp8.Path(),
                   std::string(Sources) +
                       "-map 0:v -map 1:a -c:v libvpx -deadline realtime -cpu-used 8 -g 25 -keyint_min 25 "
                       "-c:a libvorbis",
                   "webm");
  }
  static void TearDownTestSuite() { delete Media; }

  void SetUp() override {
    ASSERT_EQ(Mp4.size(), 3u) << "ffmpeg made no MP4 segments";
    ASSERT_EQ(Vp9.size(), 2u) << "ffmpeg made no VP9 segments";
    ASSERT_EQ(Vp8.size(), 2u) << "ffmpeg made no VP8 segments";
  }

  TBuildResult Build(const std::vector<TRecordedBuffer>& buffers) {
    std::atomic<bool> cancel{false};
    double last = 0;
    TBuildResult result = BuildStream(
        buffers, Output.Path(),
        [&](double share) {
          EXPECT_GE(share, last);
          EXPECT_LE(share, 1.0);
          last = share;
        },
        cancel);
    if (result.Status == EBuildStatus::Ok) EXPECT_EQ(last, 1.0);
    return result;
  }

  static TTempFolder* Media;
  static std::map<int, TRendition> Mp4;  // 0: video 320x240, 1: video 160x120, 2: audio
  static std::map<int, TRendition> Vp9;  // 0: video, 1: audio
  static std::map<int, TRendition> Vp8;
  TTempFolder Recorded;
  TTempFolder Output;
};

TTempFolder* StreamBuildTest::Media = nullptr;
std::map<int, TRendition> StreamBuildTest::Mp4;
std::map<int, TRendition> StreamBuildTest::Vp9;
std::map<int, TRendition> StreamBuildTest::Vp8;

// The init segment, then the media segments at `order` (indexes, repeats allowed).
std::vector<std::string> Appends(const TRendition& rendition, const std::vector<size_t>& order) {
  std::vector<std::string> appends{rendition.Init};
  for (size_t index : order) appends.push_back(rendition.Segments.at(index));
  return appends;
}

std::vector<size_t> InOrder(const TRendition& rendition) {
  std::vector<size_t> order(rendition.Segments.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  return order;
}

// Segments seen after a seek back and a re-append: shuffled, some twice.
std::vector<size_t> Shuffled(const TRendition& rendition) {
  std::vector<size_t> order = InOrder(rendition);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  order.push_back(order[1]);
  order.insert(order.begin() + 2, order[3]);
  return order;
}

void ExpectPlayable(const TBuildResult& result, const std::vector<std::string>& codecs, double duration) {
  ASSERT_EQ(result.Status, EBuildStatus::Ok) << result.Error;
  TProbe probe = Probe(result.Stream.File);
  EXPECT_EQ(probe.Codecs, codecs);
  EXPECT_NEAR(probe.Duration, duration, 0.15);
  EXPECT_NEAR(result.Stream.DurationSeconds, duration, 0.15);
  EXPECT_NEAR(probe.Start, 0, 0.1);
  EXPECT_EQ(probe.DecodeErrors, "");
  struct stat status {};
  ASSERT_EQ(stat(result.Stream.File.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(StreamBuildTest, SeparateMp4VideoAndAudioCutAnywhereMakeOneMp4) {
  TBuildResult result = Build({Record(Recorded.Path(), "video/mp4; codecs=\"avc1.64000d\"",
                                      Appends(Mp4[0], InOrder(Mp4[0])), 0, 7000),
                               Record(Recorded.Path(), "audio/mp4; codecs=\"mp4a.40.2\"",
                                      Appends(Mp4[2], InOrder(Mp4[2])), 0, 1000)});
  ExpectPlayable(result, {"h264", "aac"}, 6);
  EXPECT_EQ(result.Stream.Extension, "mp4");
  EXPECT_EQ(result.Stream.ContentType, "video/mp4");
  EXPECT_EQ(result.Stream.File.rfind(Output.Path() + "/", 0), 0u);
  EXPECT_EQ(FolderNames(Output.Path()).size(), 1u);
}

TEST_F(StreamBuildTest, ShuffledAndRepeatedSegmentsComeOutInTimeOrder) {
  struct TCase {
    const char* Name;
    std::map<int, TRendition>* Media;
    int Video, Audio;
    std::vector<std::string> Codecs;
    const char* Extension;
  } cases[] = {
      {"mp4", &Mp4, 0, 2, {"h264", "aac"}, "mp4"},
      {"vp9", &Vp9, 0, 1, {"vp9", "opus"}, "webm"},
      {"vp8", &Vp8, 0, 1, {"vp8", "vorbis"}, "webm"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TRendition& video = (*test.Media)[test.Video];
    TRendition& audio = (*test.Media)[test.Audio];
    TBuildResult result = Build({Record(Recorded.Path(), "video/x", Appends(video, Shuffled(video)), 0, 3000),
                                 Record(Recorded.Path(), "audio/x", Appends(audio, Shuffled(audio)))});
    ExpectPlayable(result, test.Codecs, 6);
    EXPECT_EQ(result.Stream.Extension, test.Extension);
  }
}

TEST_F(StreamBuildTest, ASeekLeavesTheUnwatchedPartOut) {
  // Watched 0-2 s, then 4-6 s.
  std::vector<size_t> watched{0, 1, 4, 5};
  TBuildResult result = Build({Record(Recorded.Path(), "video/webm", Appends(Vp9[0], watched)),
                               Record(Recorded.Path(), "audio/webm", Appends(Vp9[1], {0, 1, 4, 5, 6}))});
  ExpectPlayable(result, {"vp9", "opus"}, 6);
}

TEST_F(StreamBuildTest, TimestampOffsetPlacesSegmentsAsTheyWerePresented) {
  // A player that remuxes a stream whose own times start at 1.4 s sets the
  // timestampOffset to -1.4; the file starts at 0 and audio stays in place.
  TTempFolder late;
  std::map<int, TRendition> shifted =
      MakeDash(late.Path(), std::string(Sources) + "-output_ts_offset 1.4 -map 0:v -map 1:a -c:v libx264 -g 25 "
                                                   "-keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac",
               "mp4");
  ASSERT_EQ(shifted.size(), 2u);
  TBuildResult result =
      Build({Record(Recorded.Path(), "video/mp4", Appends(shifted[0], Shuffled(shifted[0])), -1.4),
             Record(Recorded.Path(), "audio/mp4", Appends(shifted[1], InOrder(shifted[1])), -1.4)});
  ExpectPlayable(result, {"h264", "aac"}, 6);
}

TEST_F(StreamBuildTest, AQualitySwitchPlaysFromStartToEnd) {
  // 320x240 for the first three seconds, 160x120 after, then back for the
  // last second, the init segment appended before each switch.
  std::vector<std::string> video{Mp4[0].Init, Mp4[0].Segments[0], Mp4[0].Segments[1], Mp4[0].Segments[2],
                                 Mp4[1].Init, Mp4[1].Segments[3], Mp4[1].Segments[4],
                                 Mp4[0].Init, Mp4[0].Segments[5]};
  TBuildResult result = Build({Record(Recorded.Path(), "video/mp4", video, 0, 5000),
                               Record(Recorded.Path(), "audio/mp4", Appends(Mp4[2], InOrder(Mp4[2])))});
  ExpectPlayable(result, {"h264", "aac"}, 6);
  std::string frames = RunCommand("ffprobe -v error -select_streams v -show_entries frame=width -of csv=p=0 '" +
                                  result.Stream.File + "' | cut -d, -f1 | sort | uniq -c");
  EXPECT_NE(frames.find("50 160"), std::string::npos) << frames;
  EXPECT_NE(frames.find("100 320"), std::string::npos) << frames;
  std::string gstreamer = RunCommand("gst-launch-1.0 -q filesrc location='" + result.Stream.File +
                                     "' ! decodebin ! fakesink");
  EXPECT_EQ(gstreamer, "");
}

}  // namespace
}  // namespace tavikon::streams::testing
