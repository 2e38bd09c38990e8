// Building one file from recorded appends, checked the way a user's player
// would see it: ffprobe's streams and duration, and full decodes by ffmpeg and
// GStreamer that print nothing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "StreamMedia.h"
#include "streams/StreamBuild.h"

namespace tavikon::streams::testing {
namespace {

// Input 0 is the picture and input 1 the tone, which is what the maps 0:v and 1:a below refer to.
// Six seconds at 25 frames a second make 150 video frames. The space at the end lets arguments be
// joined on directly.
const char* const Sources =
    "-f lavfi -i testsrc=size=320x240:rate=25:duration=6 -f lavfi -i sine=frequency=440:duration=6 ";

// Six seconds of H.264 (two renditions, 320x240 and 160x120) and AAC; of VP9
// (two renditions) and Opus; of VP8 and Vorbis.
class StreamBuildTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. MakeDash goes by the name alone when it looks
  // for media already made, so changed arguments need a new name or a cleared folder, or the old
  // files stay in use.
  static void SetUpTestSuite() {
    // A keyframe every 25 frames is one a second, so each 1-second segment can start on a
    // keyframe. The scene-change threshold of 0 keeps x264 from adding keyframes in between.
    Mp4 = MakeDash(TAVIKON_STREAMS_MEDIA, "h264-aac",
                   std::string(Sources) +
                       "-map 0:v -map 0:v -map 1:a -c:v libx264 -s:v:0 320x240 -s:v:1 160x120 -g 25 "
                       "-keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac",
                   "mp4");
    Vp9 = MakeDash(TAVIKON_STREAMS_MEDIA, "vp9-opus",
                   std::string(Sources) +
                       "-map 0:v -map 0:v -map 1:a -c:v libvpx-vp9 -s:v:0 320x240 -s:v:1 160x120 -deadline realtime "
                       "-cpu-used 8 -g 25 -keyint_min 25 -c:a libopus",
                   "webm");
    Vp8 = MakeDash(TAVIKON_STREAMS_MEDIA, "vp8-vorbis",
                   std::string(Sources) +
                       "-map 0:v -map 1:a -c:v libvpx -deadline realtime -cpu-used 8 -g 25 -keyint_min 25 "
                       "-c:a libvorbis",
                   "webm");
  }

  // A failed assertion here keeps the test's body from running. The tests look renditions up with
  // operator[], which would otherwise add an empty rendition for a missing number and fail later
  // in a less telling way.
  void SetUp() override {
    ASSERT_EQ(Mp4.size(), 3u) << "ffmpeg made no MP4 segments";
    ASSERT_EQ(Vp9.size(), 3u) << "ffmpeg made no VP9 segments";
    ASSERT_EQ(Vp8.size(), 2u) << "ffmpeg made no VP8 segments";
  }

  // Builds into Output and checks the progress reports on the way: they may repeat a value but
  // never fall back or pass 1.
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
    // Only a build that succeeds has to have reported exactly 1.0; one that fails or is cancelled
    // may stop at any share.
    if (result.Status == EBuildStatus::Ok) {
      EXPECT_EQ(last, 1.0);
    }
    return result;
  }

  // The formats whose video has two renditions, with their audio.
  struct TFormat {
    const char* Name;
    // A pointer, so that a case refers to the suite's media without copying its segments.
    std::map<int, TRendition>* Media;
    // The audio's key in Media. Keys 0 and 1 are the large and the small video.
    int Audio;
    std::vector<std::string> Codecs;
  };
  static std::vector<TFormat> Formats() {
    return {{"mp4", &Mp4, 2, {"h264", "aac"}}, {"webm", &Vp9, 2, {"vp9", "opus"}}};
  }

  static std::map<int, TRendition> Mp4;  // 0: video 320x240, 1: video 160x120, 2: audio
  static std::map<int, TRendition> Vp9;  // 0: video 320x240, 1: video 160x120, 2: audio
  static std::map<int, TRendition> Vp8;
  TTempFolder Recorded;
  TTempFolder Output;
};

std::map<int, TRendition> StreamBuildTest::Mp4;
std::map<int, TRendition> StreamBuildTest::Vp9;
std::map<int, TRendition> StreamBuildTest::Vp8;

// The init segment, then the media segments at `order` (indexes, repeats allowed).
std::vector<std::string> Appends(const TRendition& rendition, const std::vector<size_t>& order) {
  std::vector<std::string> appends{rendition.Init};
  // at() throws on an index the rendition lacks, so a case that names a segment ffmpeg did not
  // make fails instead of reading past the end.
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
  // The seed is fixed, so a failure can be repeated with the same order.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  // Needs at least four segments. Six that were shuffled to s0 s1 s2 s3 s4 s5 first get s1 again
  // at the end, then s3 again before s2: s0 s1 s3 s2 s3 s4 s5 s1. One repeat thus comes right
  // before its twin's neighbour and the other long after its first copy.
  order.push_back(order[1]);
  order.insert(order.begin() + 2, order[3]);
  return order;
}

// A failed ASSERT leaves only this function, so the caller's own checks still run afterwards. The
// duration is checked twice, as ffprobe reads it from the file and as the build reports it; 0.15 s
// is a little under four video frames.
void ExpectPlayable(const TBuildResult& result, const std::vector<std::string>& codecs, double duration) {
  ASSERT_EQ(result.Status, EBuildStatus::Ok) << result.Error;
  TProbe probe = Probe(result.Stream.File);
  EXPECT_EQ(probe.Codecs, codecs);
  EXPECT_NEAR(probe.Duration, duration, 0.15);
  EXPECT_NEAR(result.Stream.DurationSeconds, duration, 0.15);
  EXPECT_NEAR(probe.Start, 0, 0.1);
  EXPECT_EQ(probe.DecodeErrors, "");
  // The preview and the browser play through GStreamer.
  EXPECT_EQ(RunCommand("timeout 120 gst-launch-1.0 -q playbin uri='file://" + result.Stream.File +
                       "' video-sink='fakesink sync=false' audio-sink='fakesink sync=false'"),
            "");
  struct stat status {};
  ASSERT_EQ(stat(result.Stream.File.c_str(), &status), 0);
  // The mask drops the file type bits. What is left must be read and write for the owner and
  // nothing for anyone else.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The cuts at 7000 and 1000 bytes pay no heed to box boundaries, so a header or a sample may be
// split between two appends and has to be put together again.
TEST_F(StreamBuildTest, SeparateMp4VideoAndAudioCutAnywhereMakeOneMp4) {
  TBuildResult result = Build({Record(Recorded.Path(), "video/mp4; codecs=\"avc1.64000d\"",
                                      Appends(Mp4[0], InOrder(Mp4[0])), 0, 7000),
                               Record(Recorded.Path(), "audio/mp4; codecs=\"mp4a.40.2\"",
                                      Appends(Mp4[2], InOrder(Mp4[2])), 0, 1000)});
  ExpectPlayable(result, {"h264", "aac"}, 6);
  EXPECT_EQ(result.Stream.Extension, "mp4");
  EXPECT_EQ(result.Stream.ContentType, "video/mp4");
  // rfind with position 0 can match only at the very start, so a result of 0 means the path begins
  // with the output folder.
  EXPECT_EQ(result.Stream.File.rfind(Output.Path() + "/", 0), 0u);
  // The finished file is the one thing left: whatever the build wrote on its way must be gone.
  EXPECT_EQ(FolderNames(Output.Path()).size(), 1u);
}

TEST_F(StreamBuildTest, ShuffledAndRepeatedSegmentsComeOutInTimeOrder) {
  struct TCase {
    const char* Name;
    // Video and audio name their media separately, so that one case can pair H.264 from the MP4
    // set with Opus from the WebM set. That pair is expected in an mkv file.
    std::map<int, TRendition>* VideoMedia;
    int Video;
    std::map<int, TRendition>* AudioMedia;
    int Audio;
    std::vector<std::string> Codecs;
    const char* Extension;
  } cases[] = {
      {"mp4", &Mp4, 0, &Mp4, 2, {"h264", "aac"}, "mp4"},
      {"vp9", &Vp9, 0, &Vp9, 2, {"vp9", "opus"}, "webm"},
      {"vp8", &Vp8, 0, &Vp8, 1, {"vp8", "vorbis"}, "webm"},
      {"h264 with opus", &Mp4, 0, &Vp9, 2, {"h264", "opus"}, "mkv"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TRendition& video = (*test.VideoMedia)[test.Video];
    TRendition& audio = (*test.AudioMedia)[test.Audio];
    // The subtype "x" names no container, so the expected extension has to follow from the bytes
    // appended. Only the video is cut, into pieces of 3000 bytes; the audio's segments are
    // recorded whole.
    TBuildResult result = Build({Record(Recorded.Path(), "video/x", Appends(video, Shuffled(video)), 0, 3000),
                                 Record(Recorded.Path(), "audio/x", Appends(audio, Shuffled(audio)))});
    ExpectPlayable(result, test.Codecs, 6);
    EXPECT_EQ(result.Stream.Extension, test.Extension);
  }
}

TEST_F(StreamBuildTest, PlayedPartsFollowEachOtherWithTheGapsClosed) {
  // Watched 0-2 s, then 4-6 s; or a page that presents the second half a
  // million seconds later. The file holds the time played, and only that.
  struct TCase {
    const char* Name;
    std::map<int, TRendition>* Media;
    // Indexes of 1-second segments: 0, 1, 4, 5 stand for 0-2 s and 4-6 s. The Opus list goes on to
    // 6 because that rendition has a seventh segment.
    std::vector<size_t> Video;
    std::vector<size_t> Audio;
    double LaterOffset;  // the timestampOffset of the appends from the fourth segment on
    std::vector<std::string> Codecs;
    // The sum of the parts held, without the gap: 2 s and 2 s make 4, though the page's timeline
    // runs to 6.
    double Duration;
    std::vector<TTimeRange> Held;  // on the page's timeline
  } cases[] = {
      {"webm seek", &Vp9, {0, 1, 4, 5}, {0, 1, 4, 5, 6}, 0, {"vp9", "opus"}, 4, {{0, 2}, {4, 6}}},
      {"mp4 seek", &Mp4, {0, 1, 4, 5}, {0, 1, 4, 5}, 0, {"h264", "aac"}, 4, {{0, 2}, {4, 6}}},
      {"far timestampOffset", &Mp4, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, 1e6, {"h264", "aac"}, 6,
       {{0, 3}, {1e6 + 3, 1e6 + 6}}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // A folder for each case, since the fixture's Output would gather the files of all of them.
    TTempFolder output;
    std::vector<TRecordedBuffer> buffers{Record(Recorded.Path(), "video/x", Appends((*test.Media)[0], test.Video)),
                                         Record(Recorded.Path(), "audio/x", Appends((*test.Media)[2], test.Audio))};
    // Append 0 is the init segment, so append 4 is the fourth media segment, the one that starts
    // at 3 s. This counting holds only because Record was given no cut. With an offset of 1e6,
    // segments 3 to 5 land at 1e6 + 3 to 1e6 + 6, the second range expected.
    for (TRecordedBuffer& buffer : buffers)
      for (size_t i = 4; i < buffer.Appends.size(); ++i) buffer.Appends[i].TimestampOffset = test.LaterOffset;
    std::atomic<bool> cancel{false};
    TBuildResult result = BuildStream(buffers, output.Path(), nullptr, cancel);
    ExpectPlayable(result, test.Codecs, test.Duration);
    // The sizes must agree before the loop indexes both lists.
    ASSERT_EQ(result.Stream.Held.size(), test.Held.size());
    for (size_t i = 0; i < test.Held.size(); ++i) {
      EXPECT_NEAR(result.Stream.Held[i].Start, test.Held[i].Start, 0.1) << i;
      EXPECT_NEAR(result.Stream.Held[i].End, test.Held[i].End, 0.1) << i;
    }
  }
}

TEST_F(StreamBuildTest, TimestampOffsetPlacesSegmentsAsTheyWerePresented) {
  // A player that remuxes a stream whose own times start at 1.4 s sets the
  // timestampOffset to -1.4; the file starts at 0 and audio stays in place.
  std::map<int, TRendition> shifted =
      MakeDash(TAVIKON_STREAMS_MEDIA, "h264-aac-from-1.4", std::string(Sources) + "-output_ts_offset 1.4 -map 0:v -map 1:a -c:v libx264 -g 25 "
                                                   "-keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac",
               "mp4");
  // The video is mapped once here, so the audio is rendition 1, not 2 as in Mp4.
  ASSERT_EQ(shifted.size(), 2u);
  // Media time 1.4 with an offset of -1.4 is presented at 0, which the start time in
  // ExpectPlayable confirms. The video is shuffled as well, so the offset has to hold for segments
  // out of order.
  TBuildResult result =
      Build({Record(Recorded.Path(), "video/mp4", Appends(shifted[0], Shuffled(shifted[0])), -1.4),
             Record(Recorded.Path(), "audio/mp4", Appends(shifted[1], InOrder(shifted[1])), -1.4)});
  ExpectPlayable(result, {"h264", "aac"}, 6);
}

TEST_F(StreamBuildTest, AQualitySwitchPlaysFromStartToEnd) {
  for (const TFormat& test : Formats()) {
    SCOPED_TRACE(test.Name);
    // 320x240 for the first three seconds, 160x120 after, then back for the
    // last second, the init segment appended before each switch.
    TRendition& large = (*test.Media)[0];
    TRendition& small = (*test.Media)[1];
    // Each switch back needs the large init segment again: the segments after it are read by the
    // init segment appended last.
    std::vector<std::string> video{large.Init, large.Segments[0], large.Segments[1], large.Segments[2],
                                   small.Init, small.Segments[3], small.Segments[4],
                                   large.Init, large.Segments[5]};
    TRendition& audio = (*test.Media)[test.Audio];
    TBuildResult result = Build({Record(Recorded.Path(), "video/x", video, 0, 5000),
                                 Record(Recorded.Path(), "audio/x", Appends(audio, InOrder(audio)))});
    ExpectPlayable(result, test.Codecs, 6);
    // Prints one width per frame and counts equal ones, giving lines such as "50 160": a count,
    // then a width. cut drops any fields ffprobe puts after the width.
    std::string frames = RunCommand("ffprobe -v error -select_streams v -show_entries frame=width -of csv=p=0 '" +
                                    result.Stream.File + "' | cut -d, -f1 | sort | uniq -c");
    // Two small segments of 25 frames make 50, four large ones make 100. The widths survive only
    // if each part is decoded with its own rendition's parameters.
    EXPECT_NE(frames.find("50 160"), std::string::npos) << frames;
    EXPECT_NE(frames.find("100 320"), std::string::npos) << frames;
  }
}

TEST_F(StreamBuildTest, EverySampleOfEveryTrackIsKept) {
  // Audio frames never end where video frames do: each track of a buffer
  // starts and ends its fragments at times of its own.
  const std::string codecs = "-c:v libx264 -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac ";
  TRendition muxed =
      MakeHlsFmp4(TAVIKON_STREAMS_MEDIA, "h264-aac-hls", std::string(Sources) + "-map 0:v -map 1:a " + codecs);
  // separate_moof gives each track a moof of its own. The file holds its init part and its
  // fragments together, so it is appended as a single piece of media.
  std::string perTrack = MakeFile(TAVIKON_STREAMS_MEDIA, "h264-aac-moof-per-track",
                                  std::string(Sources) + codecs +
                                      "-f mp4 -movflags frag_keyframe+empty_moov+default_base_moof+separate_moof");
  ASSERT_EQ(muxed.Segments.size(), 6u);
  ASSERT_FALSE(perTrack.empty());
  struct TCase {
    const char* Name;
    // What the build is given. It may be out of order or hold repeats, while Whole holds what the
    // result must contain.
    std::vector<std::vector<std::string>> Appended;  // by buffer
    std::vector<std::vector<std::string>> Whole;     // the same media, each segment once in time order
  } cases[] = {
      {"muxed in one moof", {Appends(muxed, InOrder(muxed))}, {Appends(muxed, InOrder(muxed))}},
      {"muxed, shuffled and repeated", {Appends(muxed, Shuffled(muxed))}, {Appends(muxed, InOrder(muxed))}},
      {"one moof per track", {{perTrack}}, {{perTrack}}},
      {"separate buffers",
       {Appends(Mp4[0], Shuffled(Mp4[0])), Appends(Mp4[2], Shuffled(Mp4[2]))},
       {Appends(Mp4[0], InOrder(Mp4[0])), Appends(Mp4[2], InOrder(Mp4[2]))}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    std::vector<TRecordedBuffer> buffers;
    std::map<std::string, int> expected;
    for (size_t i = 0; i < test.Appended.size(); ++i) {
      buffers.push_back(Record(Recorded.Path(), "video/mp4", test.Appended[i], 0, 5000));
      // Record writes the init segment and the segments one after another, which ffprobe can read
      // as one file. The counts are added up over the buffers, since the built file holds the
      // tracks of all of them.
      for (const auto& [type, count] : PacketCounts(Record(Recorded.Path(), "video/mp4", test.Whole[i]).DataFile))
        expected[type] += count;
    }
    TBuildResult result = Build(buffers);
    ExpectPlayable(result, {"h264", "aac"}, 6);
    // Equality catches both sides: a sample lost at a fragment's edge and a repeated segment's
    // sample written twice.
    EXPECT_EQ(PacketCounts(result.Stream.File), expected);
    EXPECT_EQ(result.Stream.ContentType, "video/mp4");
  }
}

TEST_F(StreamBuildTest, WhereSegmentsOverlapEveryTrackIsTrimmed) {
  // A player that switches renditions appends segments that begin a little
  // before the one before them ends: from 3 s on, 50 ms early.
  for (const TFormat& test : Formats()) {
    SCOPED_TRACE(test.Name);
    TTempFolder output;
    std::vector<TRecordedBuffer> buffers;
    std::map<std::string, int> whole;
    // The large video and the audio, each in a buffer of its own.
    for (int rendition : {0, test.Audio}) {
      TRendition& media = (*test.Media)[rendition];
      buffers.push_back(Record(Recorded.Path(), "video/x", Appends(media, InOrder(media))));
      // The offset set below lives in the list of appends, not in the data file, so these counts
      // are of the media untrimmed.
      for (const auto& [type, count] : PacketCounts(buffers.back().DataFile)) whole[type] += count;
      // Append 4 is the fourth media segment. Its 3 s become 2.95 s while the segment before it
      // still runs to 3 s, and the end moves from 6 s to 5.95 s.
      for (size_t i = 4; i < buffers.back().Appends.size(); ++i) buffers.back().Appends[i].TimestampOffset = -0.05;
    }
    std::atomic<bool> cancel{false};
    TBuildResult result = BuildStream(buffers, output.Path(), nullptr, cancel);
    ExpectPlayable(result, test.Codecs, 5.95);
    // What overlaps is left out, and no more: a few frames of each track (of
    // video, the frames that depend on one left out).
    for (const auto& [type, count] : PacketCounts(result.Stream.File)) {
      // 50 ms is little more than one video frame of 40 ms; the allowance of five leaves room for
      // frames that depend on a dropped one. A track missing altogether shows in the codecs
      // ExpectPlayable compares.
      EXPECT_LE(count, whole[type]) << type;
      EXPECT_GE(count, whole[type] - 5) << type;
    }
  }
}

TEST_F(StreamBuildTest, AudioAloneIsAudioContent) {
  TBuildResult result = Build({Record(Recorded.Path(), "audio/webm", Appends(Vp9[2], InOrder(Vp9[2])))});
  ExpectPlayable(result, {"opus"}, 6);
  EXPECT_EQ(result.Stream.ContentType, "audio/webm");
}

TEST_F(StreamBuildTest, ACombinedBufferKeepsBothTracks) {
  // Made in the test's own folder rather than through MakeOnce, so it is encoded anew on each run
  // and removed with the folder.
  std::string file = Recorded.Path() + "/combined.mp4";
  RunCommand(std::string("ffmpeg -nostdin -v error ") + Sources +
             "-c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -frag_duration 1000000 "
             "-movflags frag_keyframe+empty_moov+default_base_moof '" + file + "'");
  // Init part and fragments arrive as one append cut every 4000 bytes, with both tracks in one
  // buffer.
  TBuildResult result =
      Build({Record(Recorded.Path(), "video/mp4; codecs=\"avc1.64000d,mp4a.40.2\"", {ReadWholeFile(file)}, 0, 4000)});
  ExpectPlayable(result, {"h264", "aac"}, 6);
}

TEST_F(StreamBuildTest, CancellingLeavesNothing) {
  std::vector<TRecordedBuffer> buffers{Record(Recorded.Path(), "video/mp4", Appends(Mp4[0], InOrder(Mp4[0]))),
                                       Record(Recorded.Path(), "audio/mp4", Appends(Mp4[2], InOrder(Mp4[2])))};
  // Set before the call, so the build has to notice it without any progress having been made.
  std::atomic<bool> cancel{true};
  EXPECT_EQ(BuildStream(buffers, Output.Path(), nullptr, cancel).Status, EBuildStatus::Cancelled);
  // Cancelled while it runs: at its second report of progress.
  cancel = false;
  int reports = 0;
  // The first report stores false and the second true, so the flag changes in the middle of a
  // build, from inside its own callback.
  TBuildResult result = BuildStream(buffers, Output.Path(), [&](double) { cancel = ++reports >= 2; }, cancel);
  EXPECT_EQ(result.Status, EBuildStatus::Cancelled);
  // Both builds wrote to Output, so this covers the one cancelled at the start and the one
  // cancelled midway.
  EXPECT_EQ(FolderNames(Output.Path()), std::vector<std::string>{});
}

// A WebM init segment whose video track is under ContentEncryption, and a Cluster.
std::vector<std::string> EncryptedWebm(const TRendition& clear) {
  // Built from the inside out: each call to Element wraps what it is given in one more parent.
  std::string encodings = Element("\x6D\x80", Element("\x62\x40", Element("\x50\x35", Element("\x47\xE1", "\x05"))));
  std::string entry = Element("\xAE", Element("\xD7", "\x01") + Element("\x83", "\x01") + Element("\x86", "V_VP9") +
                                          encodings);
  // Keeps the real file's bytes up to the Segment's ID and puts a new Segment after them, holding
  // only the encrypted track. The Cluster that follows is an ordinary clear one, so the refusal
  // has to come from the track's entry.
  std::string header = clear.Init.substr(0, clear.Init.find("\x18\x53\x80\x67"));
  return {header + Element("\x18\x53\x80\x67", Element("\x16\x54\xAE\x6B", entry)), clear.Segments[0]};
}

// A copy of `bytes` with `from` replaced by `to` (of the same length) throughout.
std::string Replaced(std::string bytes, const std::string& from, const std::string& to) {
  // Equal lengths keep the sizes written in the boxes true. The search resumes one byte on, so it
  // ends even when the replacement contains the text sought.
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
    bytes.replace(at, from.size(), to);
  return bytes;
}

TEST_F(StreamBuildTest, HostileAppendsNeverCrashOrLeaveFiles) {
  const TRendition& video = Mp4[0];
  std::string garbage(200000, '\0');
  // A fixed seed gives the same bytes on each run.
  std::mt19937 random(3);
  for (char& byte : garbage) byte = static_cast<char>(random());
  // The box claims 0xFFFFFFF0 bytes, almost 4 GiB, far more than was appended.
  std::string huge("\xFF\xFF\xFF\xF0moof", 8);
  // A size of 1 says that a 64-bit size follows the type. This one is the largest signed 64-bit
  // number, so adding a position to it overflows a signed sum. The length is given because the
  // text contains zero bytes.
  std::string large("\x00\x00\x00\x01mdat\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 16);
  // A size of 3 is less than the 8 bytes of the header itself; stepping on by it would land inside
  // that header.
  std::string tiny("\x00\x00\x00\x03moof", 8);
  // A moov whose track nests mdia boxes a million deep.
  std::string nested(8 * 1000000, '\0');
  for (size_t at = 0; at < nested.size(); at += 8) {
    // Each box reaches to the end of the buffer and so contains all that follow: the first is
    // 8000000 bytes, the next 7999992, the last just its header of 8. A reader that recursed once
    // per level would use up its stack.
    uint32_t size = static_cast<uint32_t>(nested.size() - at);
    for (int i = 0; i < 4; ++i) nested[at + i] = static_cast<char>(size >> (24 - 8 * i));
    nested.replace(at + 4, 4, "mdia");
  }
  auto box = [](const std::string& type, const std::string& payload) {
    std::string size(4, '\0');
    for (int i = 0; i < 4; ++i) size[i] = static_cast<char>((payload.size() + 8) >> (24 - 8 * i));
    return size + type + payload;
  };
  std::string deepMovie = box("moov", box("trak", nested));
  // A Cluster with the size marked unknown, a Timecode of 0, then a block that announces 8 bytes
  // (0x88) with none to follow.
  std::string unknownCluster("\x1F\x43\xB6\x75\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xE7\x81\x00\xA3\x88", 17);
  // Damage costs only what it touches: where a good segment remains the build is Ok, and where
  // none does it is Empty. Unsupported is kept for encrypted tracks and for a type that is not
  // known.
  struct TCase {
    const char* Name;
    // Matters where the bytes say nothing: the same garbage is Empty as video/mp4 and Unsupported
    // as text/plain.
    std::string Mime;
    std::vector<std::string> Appends;
    EBuildStatus Expected;
  } cases[] = {
      {"nothing appended", "video/mp4", {}, EBuildStatus::Empty},
      {"init segment only", "video/mp4", {video.Init}, EBuildStatus::Empty},
      {"init cut short", "video/mp4", {video.Init.substr(0, 100), video.Segments[0]}, EBuildStatus::Empty},
      {"segment cut short", "video/mp4", {video.Init, video.Segments[0].substr(0, 900)}, EBuildStatus::Empty},
      {"box larger than the stream", "video/mp4", {video.Init, huge + video.Segments[0]}, EBuildStatus::Empty},
      {"64-bit size past the end", "video/mp4", {video.Init, large + video.Segments[0]}, EBuildStatus::Empty},
      {"box smaller than its header", "video/mp4", {video.Init, tiny, video.Segments[0]}, EBuildStatus::Ok},
      {"garbage between segments", "video/mp4", {video.Init, garbage, video.Segments[1]}, EBuildStatus::Ok},
      {"garbage only", "video/mp4", {garbage}, EBuildStatus::Empty},
      {"garbage of no known type", "text/plain", {garbage}, EBuildStatus::Unsupported},
      {"tfdt far in the future", "video/mp4",
       {video.Init, video.Segments[0],
        Replaced(video.Segments[1], std::string("tfdt\x01\0\0\0\0", 9), std::string("tfdt\x01\0\0\0\xFF", 9))},
       EBuildStatus::Ok},
      // Its track is lost in the nesting: the fragment is of no track it has.
      {"boxes nested a million deep", "video/mp4", {deepMovie, video.Segments[0]}, EBuildStatus::Empty},
      {"encrypted sample entry", "video/mp4", {Replaced(video.Init, "avc1", "encv"), video.Segments[0]},
       EBuildStatus::Unsupported},
      {"encrypted WebM track", "video/webm", EncryptedWebm(Vp9[0]), EBuildStatus::Unsupported},
      {"WebM cluster of unknown size cut in a block", "video/webm",
       {Vp9[0].Init, Vp9[0].Segments[0], unknownCluster}, EBuildStatus::Ok},
      {"WebM garbage after the header", "video/webm", {Vp9[0].Init, garbage}, EBuildStatus::Empty},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TTempFolder output;
    std::atomic<bool> cancel{false};
    TBuildResult result =
        BuildStream({Record(Recorded.Path(), test.Mime, test.Appends, 0, 0)}, output.Path(), nullptr, cancel);
    EXPECT_EQ(result.Status, test.Expected) << result.Error;
    // The folder is new for each case, so one file after success and none otherwise shows that
    // nothing was left behind.
    EXPECT_EQ(FolderNames(output.Path()).size(), result.Status == EBuildStatus::Ok ? 1u : 0u);
  }
}

}  // namespace
}  // namespace tavikon::streams::testing
