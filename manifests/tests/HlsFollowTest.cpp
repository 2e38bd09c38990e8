// HLS playlists read into the plan of what to fetch: the variant and audio
// rendition chosen, the segments with their ranges, maps and keys, and the
// playlists refused.

#include <gtest/gtest.h>

#include "FollowRun.h"
#include "PlanUrls.h"

namespace tavikon::follow::testing {
namespace {

const std::string Master = "http://127.0.0.1/show/master.m3u8";

// A media playlist of two TS segments, complete.
const std::string PlainMedia = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\na.ts\n#EXTINF:4,\nb.ts\n#EXT-X-ENDLIST\n";

TEST(HlsFollowTest, ChoosesTheHighestBandwidthVariantTheProgramCanMux) {
  struct TCase {
    const char* Name;
    std::string Variants;
    std::string Chosen;
  };
  const TCase cases[] = {
      {"lowest listed first",
       "#EXT-X-STREAM-INF:BANDWIDTH=250000,RESOLUTION=320x180,CODECS=\"avc1.42c00d,mp4a.40.2\"\nlow.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=640x360,CODECS=\"avc1.4d401e,mp4a.40.2\"\nhigh.m3u8\n",
       "high.m3u8"},
      {"highest listed first",
       "#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=640x360\nhigh.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=250000,RESOLUTION=320x180\nlow.m3u8\n",
       "high.m3u8"},
      {"I-frame playlist skipped",
       "#EXT-X-STREAM-INF:BANDWIDTH=250000\nlow.m3u8\n"
       "#EXT-X-I-FRAME-STREAM-INF:BANDWIDTH=9000000,URI=\"iframes.m3u8\"\n",
       "low.m3u8"},
      {"codec it cannot mux skipped",
       "#EXT-X-STREAM-INF:BANDWIDTH=9000000,CODECS=\"dvh1.05.06,ec-3\"\ndolby.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=250000,CODECS=\"hvc1.1.6.L93.B0,mp4a.40.2,wvtt\"\nhevc.m3u8\n",
       "hevc.m3u8"},
      {"audio-only variant loses to video",
       "#EXT-X-STREAM-INF:BANDWIDTH=250000,CODECS=\"avc1.42c00d,mp4a.40.2\"\nvideo.m3u8\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=900000,CODECS=\"mp4a.40.2\"\naudio.m3u8\n",
       "video.m3u8"},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Name);
    TManifestFollow follow(Master, "#EXTM3U\n" + each.Variants, "application/vnd.apple.mpegurl");
    ASSERT_FALSE(follow.Failed()) << follow.Why();
    const std::string chosen = "http://127.0.0.1/show/" + each.Chosen;
    EXPECT_EQ(follow.Wanted(), (std::vector<TDocumentRequest>{{{chosen, std::nullopt}}}));
    follow.Give({chosen, std::nullopt}, PlainMedia);
    ASSERT_TRUE(follow.Done()) << follow.Why();
    EXPECT_EQ(follow.Plan().Video.PlaylistUrl, chosen);
  }
}

TEST(HlsFollowTest, TakesTheDefaultAudioRenditionOfTheVariantsGroup) {
  struct TCase {
    const char* Name;
    std::string Media;
    std::string Audio;  // empty: no separate audio
  };
  const TCase cases[] = {
      {"DEFAULT listed second",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"fr\",URI=\"fr.m3u8\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"en\",DEFAULT=YES,URI=\"en.m3u8\"\n",
       "en.m3u8"},
      {"no DEFAULT: the group's first",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"other\",NAME=\"x\",DEFAULT=YES,URI=\"other.m3u8\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"de\",URI=\"de.m3u8\"\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"it\",URI=\"it.m3u8\"\n",
       "de.m3u8"},
      {"DEFAULT without URI: in the variant",
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"main\",DEFAULT=YES\n"
       "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"commentary\",URI=\"c.m3u8\"\n",
       ""},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Name);
    const std::string master = "#EXTM3U\n" + each.Media +
                               "#EXT-X-STREAM-INF:BANDWIDTH=800000,CODECS=\"avc1.4d401e,mp4a.40.2\",AUDIO=\"aac\"\n"
                               "v.m3u8\n";
    TDocuments documents{{"http://127.0.0.1/show/v.m3u8", PlainMedia}};
    if (!each.Audio.empty()) documents["http://127.0.0.1/show/" + each.Audio] = PlainMedia;
    const TManifestFollow follow = RunFollow(Master, master, documents);
    ASSERT_TRUE(follow.Done()) << follow.Why();
    if (each.Audio.empty()) {
      EXPECT_FALSE(follow.Plan().Audio);
      continue;
    }
    ASSERT_TRUE(follow.Plan().Audio);
    EXPECT_EQ(follow.Plan().Audio->PlaylistUrl, "http://127.0.0.1/show/" + each.Audio);
    EXPECT_EQ(follow.Plan().Audio->Codecs, "mp4a.40.2");
    EXPECT_EQ(follow.Plan().Audio->Segments.size(), 2u);
  }
}

struct TExpectedSegment {
  TResource Source;
  std::optional<size_t> Init;
  uint64_t Sequence = 0;
  bool Discontinuity = false;
  double Start = 0;
  double Duration = 0;
};

TExpectedSegment Segment(std::string url, std::optional<TByteRange> range, std::optional<size_t> init,
                         uint64_t sequence, double start, double duration) {
  return {{std::move(url), range}, init, sequence, false, start, duration};
}

void ExpectSegments(const TTrackPlan& track, const std::vector<TExpectedSegment>& expected) {
  const std::vector<TSegment>& actual = track.Segments;
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    EXPECT_EQ(track.SegmentResource(i), expected[i].Source);
    EXPECT_EQ(track.InitOf(i), expected[i].Init);
    EXPECT_EQ(track.SequenceOf(i), expected[i].Sequence);
    EXPECT_EQ(bool(actual[i].Discontinuity), expected[i].Discontinuity);
    EXPECT_DOUBLE_EQ(actual[i].Start, expected[i].Start);
    EXPECT_DOUBLE_EQ(actual[i].Duration, expected[i].Duration);
  }
}

// A media playlist loaded directly, fMP4 in one file cut by byte ranges, as single-file packagers write it.
TEST(HlsFollowTest, ReadsMapsAndByteRangesOfOneFile) {
  const std::string playlist =
      "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-MEDIA-SEQUENCE:10\n#EXT-X-PLAYLIST-TYPE:VOD\n"
      "#EXT-X-MAP:URI=\"all.mp4\",BYTERANGE=\"800@0\"\n"
      "#EXTINF:4.004,\n#EXT-X-BYTERANGE:1000@800\nall.mp4\n"
      "#EXTINF:4.004,\n#EXT-X-BYTERANGE:1200\nall.mp4\n"  // continues the range before
      "#EXTINF:2,\n#EXT-X-BYTERANGE:500\nall.mp4\n"
      "#EXT-X-DISCONTINUITY\n"
      "#EXT-X-MAP:URI=\"second-init.mp4\"\n"
      "#EXTINF:1.5,\nsecond.m4s\n#EXT-X-ENDLIST\n";
  const std::string url = "http://127.0.0.1/v/all.m3u8";
  const TManifestFollow follow(url, playlist, "application/x-mpegURL");
  ASSERT_TRUE(follow.Done()) << follow.Why();
  const TTrackPlan& video = follow.Plan().Video;
  EXPECT_EQ(video.Container, EContainer::Mp4);
  EXPECT_EQ(video.PlaylistUrl, url);
  EXPECT_EQ(InitResources(video), (std::vector<TResource>{{"http://127.0.0.1/v/all.mp4", TByteRange{0, 800}},
                                                 {"http://127.0.0.1/v/second-init.mp4", std::nullopt}}));
  std::vector<TExpectedSegment> expected = {
      Segment("http://127.0.0.1/v/all.mp4", TByteRange{800, 1000}, 0, 10, 0, 4.004),
      Segment("http://127.0.0.1/v/all.mp4", TByteRange{1800, 1200}, 0, 11, 4.004, 4.004),
      Segment("http://127.0.0.1/v/all.mp4", TByteRange{3000, 500}, 0, 12, 8.008, 2),
      Segment("http://127.0.0.1/v/second.m4s", std::nullopt, 1, 13, 10.008, 1.5)};
  expected[3].Discontinuity = true;
  ExpectSegments(video, expected);
  EXPECT_DOUBLE_EQ(follow.Plan().Duration, 11.508);
}

TEST(HlsFollowTest, GivesEachSegmentTheKeyAndIvInForce) {
  const std::string playlist =
      "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"keys/k1\"\n#EXTINF:4,\ns7.ts\n#EXTINF:4,\ns8.ts\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k2\",IV=0x000102030405060708090A0B0C0D0E0F\n"
      "#EXTINF:4,\ns9.ts\n"
      "#EXT-X-KEY:METHOD=NONE\n#EXTINF:4,\ns10.ts\n#EXT-X-ENDLIST\n";
  const TManifestFollow follow("http://127.0.0.1/enc/media.m3u8", playlist, "");
  ASSERT_TRUE(follow.Done()) << follow.Why();
  const std::vector<TSegment>& segments = follow.Plan().Video.Segments;
  ASSERT_EQ(segments.size(), 4u);
  const std::array<uint8_t, 16> sequence8 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8};
  const std::array<uint8_t, 16> given = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_TRUE(follow.Plan().Video.KeyOf(1).Aes128);
  EXPECT_EQ(follow.Plan().Video.KeyOf(1).Url, "http://127.0.0.1/enc/keys/k1");
  EXPECT_FALSE(follow.Plan().Video.KeyOf(1).HasIv);
  EXPECT_EQ(follow.Plan().Video.KeyOf(1).Iv, sequence8);
  EXPECT_EQ(follow.Plan().Video.KeyOf(2).Url, "https://keys.example/k2");
  EXPECT_TRUE(follow.Plan().Video.KeyOf(2).HasIv);
  EXPECT_EQ(follow.Plan().Video.KeyOf(2).Iv, given);
  EXPECT_FALSE(follow.Plan().Video.KeyOf(3).Aes128);
  EXPECT_EQ(follow.Plan().Video.Container, EContainer::Ts);
}

TEST(HlsFollowTest, ResolvesUrlsAgainstWhereEachPlaylistWasRedirected) {
  TManifestFollow follow("http://127.0.0.1/a/b/master.m3u8",
                         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n../v/media.m3u8?token=1\n", "");
  const TResource media{"http://127.0.0.1/a/v/media.m3u8?token=1", std::nullopt};
  ASSERT_EQ(follow.Wanted(), (std::vector<TDocumentRequest>{{media}}));
  follow.Give(media,
              "#EXTM3U\n#EXTINF:4,\ns1.aac\n#EXTINF:4,\n/root/s2.aac\n#EXTINF:4,\nhttps://cdn.example/s3.aac\n"
              "#EXT-X-ENDLIST\n",
              "http://127.0.0.2/moved/media.m3u8");
  ASSERT_TRUE(follow.Done()) << follow.Why();
  const TTrackPlan& video = follow.Plan().Video;
  EXPECT_EQ(video.PlaylistUrl, media.Url);  // fetched again from where the page pointed
  EXPECT_EQ(video.Container, EContainer::PackedAudio);
  ASSERT_EQ(video.Segments.size(), 3u);
  EXPECT_EQ(video.SegmentResource(0).Url, "http://127.0.0.2/moved/s1.aac");
  EXPECT_EQ(video.SegmentResource(1).Url, "http://127.0.0.2/root/s2.aac");
  EXPECT_EQ(video.SegmentResource(2).Url, "https://cdn.example/s3.aac");
}

TEST(HlsFollowTest, RefreshedPlaylistReplacesTheSegmentUrlsBySequence) {
  const std::string url = "http://127.0.0.1/signed/media.m3u8";
  TManifestFollow follow(url,
                         "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:1\n#EXT-X-KEY:METHOD=AES-128,URI=\"k?sig=old\"\n"
                         "#EXTINF:4,\ns1.ts?sig=old\n#EXTINF:4,\ns2.ts?sig=old\n#EXTINF:4,\ns3.ts?sig=old\n"
                         "#EXT-X-ENDLIST\n",
                         "");
  ASSERT_TRUE(follow.Done());
  follow.Refresh(url);
  ASSERT_EQ(follow.Wanted(), (std::vector<TDocumentRequest>{{{url, std::nullopt}}}));
  EXPECT_FALSE(follow.Done());
  // The fresh copy starts one segment later: the first keeps its URL.
  follow.Give({url, std::nullopt},
              "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"k?sig=new\"\n"
              "#EXTINF:4,\ns2.ts?sig=new\n#EXTINF:4,\ns3.ts?sig=new\n#EXT-X-ENDLIST\n");
  ASSERT_TRUE(follow.Done()) << follow.Why();
  const std::vector<TSegment>& segments = follow.Plan().Video.Segments;
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_EQ(follow.Plan().Video.SegmentResource(0).Url, "http://127.0.0.1/signed/s1.ts?sig=old");
  EXPECT_EQ(follow.Plan().Video.SegmentResource(1).Url, "http://127.0.0.1/signed/s2.ts?sig=new");
  EXPECT_EQ(follow.Plan().Video.SegmentResource(2).Url, "http://127.0.0.1/signed/s3.ts?sig=new");
  EXPECT_EQ(follow.Plan().Video.KeyOf(2).Url, "http://127.0.0.1/signed/k?sig=new");
  EXPECT_EQ(segments[2].Start, 8);
}

TEST(HlsFollowTest, RefusesWithOneLineWhy) {
  struct TCase {
    const char* Name;
    std::string Body;
    std::string Why;  // its beginning
  };
  const std::string master = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nm.m3u8\n";
  const TCase cases[] = {
      {"no ENDLIST", "#EXTM3U\n#EXTINF:4,\na.ts\n", "live stream"},
      {"EVENT", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:EVENT\n#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n", "live stream"},
      {"SAMPLE-AES", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\"\n#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n",
       "DRM (EXT-X-KEY METHOD=SAMPLE-AES)"},
      {"AES-128 of a DRM key format",
       "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"com.example.drm\"\n#EXTINF:4,\na.ts\n"
       "#EXT-X-ENDLIST\n",
       "DRM ("},
      {"protected session key",
       "#EXTM3U\n#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"
       "#EXT-X-STREAM-INF:BANDWIDTH=1\nm.m3u8\n",
       "DRM (EXT-X-SESSION-KEY"},
      {"only codecs it cannot mux",
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"dvh1.05.06,ac-4.02.01.01\"\nm.m3u8\n",
       "unsupported codecs (dvh1.05.06)"},
      {"range without offset after another file",
       "#EXTM3U\n#EXTINF:4,\na.ts\n#EXTINF:4,\n#EXT-X-BYTERANGE:100\nb.ts\n#EXT-X-ENDLIST\n", "malformed playlist"},
      {"segment without EXTINF", "#EXTM3U\na.ts\n#EXT-X-ENDLIST\n", "malformed playlist"},
      {"key without URI", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128\n#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n",
       "malformed playlist"},
      {"a local file", "#EXTM3U\n#EXTINF:4,\nfile:///etc/passwd\n#EXT-X-ENDLIST\n", "malformed playlist"},
      {"not a playlist", "<html><body>Not found</body></html>", "not an MPD"},
      {"too many segments", "#EXTM3U\n" + [] {
         std::string lines;
         for (int i = 0; i <= 200'000; ++i) lines += "#EXTINF:1,\ns.ts\n";
         return lines;
       }() + "#EXT-X-ENDLIST\n",
       "too large"},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Name);
    ExpectRefusal(RunFollow(Master, each.Body, {{"http://127.0.0.1/show/m.m3u8", PlainMedia}}), each.Why);
  }
}

}  // namespace
}  // namespace tavikon::follow::testing
