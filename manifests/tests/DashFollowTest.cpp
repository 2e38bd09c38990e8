// DASH manifests read into the plan of what to fetch: templates by number
// and by time, segment lists, SegmentBase through its index, Periods joined,
// BaseURLs at every level, the representations chosen and the manifests
// refused.

#include <gtest/gtest.h>

#include "FollowRun.h"
#include "PlanUrls.h"
#include "SidxBytes.h"

namespace tavikon::follow::testing {
namespace {

const std::string Manifest = "http://127.0.0.1/dash/show.mpd";

std::string Mpd(const std::string& attributes, const std::string& periods) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" profiles=\"urn:mpeg:dash:profile:isoff-live:2011\" " +
         attributes + ">\n" + periods + "</MPD>\n";
}

struct TExpected {
  std::string Url;
  std::optional<TByteRange> Range;
  double Start;
  double Duration;
};

void ExpectSegments(const TTrackPlan& track, const std::vector<TExpected>& expected) {
  ASSERT_EQ(track.Segments.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("segment " + std::to_string(i));
    EXPECT_EQ(track.SegmentResource(i).Url, expected[i].Url);
    EXPECT_EQ(track.SegmentResource(i).Range, expected[i].Range);
    EXPECT_NEAR(track.Segments[i].Start, expected[i].Start, 1e-9);
    EXPECT_NEAR(track.Segments[i].Duration, expected[i].Duration, 1e-9);
    EXPECT_EQ(track.SequenceOf(i), i);
  }
}

TEST(DashFollowTest, NumberTemplateChoosesTheBestVideoAndTheFirstAudioSetsBest) {
  const std::string mpd = Mpd("type=\"static\" mediaPresentationDuration=\"PT10S\"",
                              "<Period>\n"
                              " <AdaptationSet mimeType=\"video/mp4\">\n"
                              "  <SegmentTemplate timescale=\"1000\" duration=\"4000\" startNumber=\"5\"\n"
                              "   initialization=\"$RepresentationID$/init.mp4\"\n"
                              "   media=\"$RepresentationID$/$Bandwidth$/seg-$Number%05d$.m4s\"/>\n"
                              "  <Representation id=\"v180\" bandwidth=\"250000\" codecs=\"avc1.42c00d\" width=\"320\" height=\"180\"/>\n"
                              "  <Representation id=\"v360\" bandwidth=\"1000000\" codecs=\"avc1.4d401e\" width=\"640\" height=\"360\"/>\n"
                              "  <Representation id=\"dv\" bandwidth=\"9000000\" codecs=\"dvh1.05.06\" width=\"3840\" height=\"2160\"/>\n"
                              " </AdaptationSet>\n"
                              " <AdaptationSet mimeType=\"audio/mp4\" lang=\"en\">\n"
                              "  <SegmentTemplate timescale=\"48000\" duration=\"192000\" media=\"$RepresentationID$-$Number$.m4s\"/>\n"
                              "  <Representation id=\"a128\" bandwidth=\"128000\" codecs=\"mp4a.40.2\"/>\n"
                              "  <Representation id=\"a64\" bandwidth=\"64000\" codecs=\"mp4a.40.2\"/>\n"
                              " </AdaptationSet>\n"
                              " <AdaptationSet mimeType=\"audio/mp4\" lang=\"fr\">\n"
                              "  <Representation id=\"a999\" bandwidth=\"999000\" codecs=\"mp4a.40.2\"/>\n"
                              " </AdaptationSet>\n"
                              "</Period>\n");
  const TManifestFollow follow(Manifest, mpd, "application/dash+xml");
  ASSERT_TRUE(follow.Done()) << follow.Why();
  const TTrackPlan& video = follow.Plan().Video;
  EXPECT_EQ(video.Container, EContainer::Mp4);
  EXPECT_EQ(video.Codecs, "avc1.4d401e");
  EXPECT_EQ(video.Height, 360);
  EXPECT_EQ(video.Bandwidth, 1000000u);
  EXPECT_EQ(InitResources(video), (std::vector<TResource>{{"http://127.0.0.1/dash/v360/init.mp4", std::nullopt}}));
  ExpectSegments(video, {{"http://127.0.0.1/dash/v360/1000000/seg-00005.m4s", std::nullopt, 0, 4},
                         {"http://127.0.0.1/dash/v360/1000000/seg-00006.m4s", std::nullopt, 4, 4},
                         {"http://127.0.0.1/dash/v360/1000000/seg-00007.m4s", std::nullopt, 8, 2}});
  EXPECT_EQ(video.InitOf(0), 0u);
  ASSERT_TRUE(follow.Plan().Audio);
  EXPECT_EQ(follow.Plan().Audio->SegmentResource(0).Url, "http://127.0.0.1/dash/a128-1.m4s");
  EXPECT_EQ(follow.Plan().Audio->Segments.size(), 3u);
  EXPECT_DOUBLE_EQ(follow.Plan().Duration, 10);
}

TEST(DashFollowTest, TimeTemplateFollowsTheTimelineToThePeriodsEnd) {
  const std::string mpd = Mpd("mediaPresentationDuration=\"PT12S\"",
                              "<Period id=\"1\">\n"
                              " <AdaptationSet contentType=\"video\" mimeType=\"video/webm\" codecs=\"vp09.00.10.08\">\n"
                              "  <SegmentTemplate timescale=\"1000\" presentationTimeOffset=\"500\"\n"
                              "   media=\"t$Time$.webm\" initialization=\"init.webm\">\n"
                              "   <SegmentTimeline><S t=\"500\" d=\"4000\" r=\"1\"/><S d=\"2000\"/><S d=\"1000\" r=\"-1\"/></SegmentTimeline>\n"
                              "  </SegmentTemplate>\n"
                              "  <Representation id=\"v\" bandwidth=\"500000\"/>\n"
                              " </AdaptationSet>\n"
                              "</Period>\n");
  const TManifestFollow follow(Manifest, mpd, "");
  ASSERT_TRUE(follow.Done()) << follow.Why();
  EXPECT_EQ(follow.Plan().Video.Container, EContainer::Webm);
  ExpectSegments(follow.Plan().Video, {{"http://127.0.0.1/dash/t500.webm", std::nullopt, 0, 4},
                                       {"http://127.0.0.1/dash/t4500.webm", std::nullopt, 4, 4},
                                       {"http://127.0.0.1/dash/t8500.webm", std::nullopt, 8, 2},
                                       {"http://127.0.0.1/dash/t10500.webm", std::nullopt, 10, 1},
                                       {"http://127.0.0.1/dash/t11500.webm", std::nullopt, 11, 1}});
  EXPECT_FALSE(follow.Plan().Audio);
}

TEST(DashFollowTest, SegmentListTakesItsInitialisationAndMediaRanges) {
  const std::string mpd = Mpd("mediaPresentationDuration=\"PT5S\"",
                              "<Period><AdaptationSet mimeType=\"video/mp4\" codecs=\"avc1.640028\">\n"
                              " <Representation id=\"1\" bandwidth=\"1\"><BaseURL>media/one.mp4</BaseURL>\n"
                              "  <SegmentList timescale=\"10\" duration=\"20\">\n"
                              "   <Initialization range=\"0-99\"/>\n"
                              "   <SegmentURL mediaRange=\"100-199\"/><SegmentURL mediaRange=\"200-349\"/>\n"
                              "   <SegmentURL media=\"tail.mp4\"/>\n"
                              "  </SegmentList>\n"
                              " </Representation>\n"
                              "</AdaptationSet></Period>\n");
  const TManifestFollow follow(Manifest, mpd, "");
  ASSERT_TRUE(follow.Done()) << follow.Why();
  EXPECT_EQ(InitResources(follow.Plan().Video),
            (std::vector<TResource>{{"http://127.0.0.1/dash/media/one.mp4", TByteRange{0, 100}}}));
  ExpectSegments(follow.Plan().Video, {{"http://127.0.0.1/dash/media/one.mp4", TByteRange{100, 100}, 0, 2},
                                       {"http://127.0.0.1/dash/media/one.mp4", TByteRange{200, 150}, 2, 2},
                                       {"http://127.0.0.1/dash/media/tail.mp4", std::nullopt, 4, 2}});
}

TEST(DashFollowTest, SegmentBaseAsksForItsIndexAndReadsTheSegmentsFromIt) {
  const std::string mpd = Mpd("mediaPresentationDuration=\"PT3S\"",
                              "<Period><AdaptationSet mimeType=\"video/mp4\" codecs=\"avc1.640028\">\n"
                              " <Representation id=\"hi\" bandwidth=\"2000000\"><BaseURL>hi.mp4</BaseURL>\n"
                              "  <SegmentBase indexRange=\"800-855\" timescale=\"1000\"/>\n"
                              " </Representation>\n"
                              "</AdaptationSet>\n"
                              "<AdaptationSet mimeType=\"audio/mp4\" codecs=\"opus\">\n"
                              " <Representation id=\"a\" bandwidth=\"96000\"><BaseURL>a.mp4</BaseURL>\n"
                              "  <SegmentBase indexRange=\"600-651\"><Initialization range=\"0-599\"/></SegmentBase>\n"
                              " </Representation>\n"
                              "</AdaptationSet></Period>\n");
  TManifestFollow follow(Manifest, mpd, "");
  ASSERT_FALSE(follow.Failed()) << follow.Why();
  EXPECT_FALSE(follow.Done());
  const TResource videoIndex{"http://127.0.0.1/dash/hi.mp4", TByteRange{800, 56}};
  const TResource audioIndex{"http://127.0.0.1/dash/a.mp4", TByteRange{600, 52}};
  EXPECT_EQ(follow.Wanted(), (std::vector<TDocumentRequest>{{videoIndex}, {audioIndex}}));

  follow.Give(videoIndex, SidxBytes(0, 1000, 0, 0, {{1000, 2000}, {3000, 1000}}));
  EXPECT_EQ(follow.Wanted(), (std::vector<TDocumentRequest>{{audioIndex}}));
  follow.Give(audioIndex, SidxBytes(1, 48000, 0, 0, {{500, 144000}}));
  ASSERT_TRUE(follow.Done()) << follow.Why();

  const TTrackPlan& video = follow.Plan().Video;
  // Without an Initialization, the bytes before the index are the initialisation.
  EXPECT_EQ(InitResources(video), (std::vector<TResource>{{"http://127.0.0.1/dash/hi.mp4", TByteRange{0, 800}}}));
  ExpectSegments(video, {{"http://127.0.0.1/dash/hi.mp4", TByteRange{856, 1000}, 0, 2},
                         {"http://127.0.0.1/dash/hi.mp4", TByteRange{1856, 3000}, 2, 1}});
  ASSERT_TRUE(follow.Plan().Audio);
  EXPECT_EQ(InitResources(*follow.Plan().Audio), (std::vector<TResource>{{"http://127.0.0.1/dash/a.mp4", TByteRange{0, 600}}}));
  ExpectSegments(*follow.Plan().Audio, {{"http://127.0.0.1/dash/a.mp4", TByteRange{652, 500}, 0, 3}});
}

TEST(DashFollowTest, JoinsPeriodsInOrderUnderTheirBaseUrls) {
  const std::string periods =
      "<BaseURL>http://cdn.example/root/</BaseURL>\n"
      "<Period duration=\"PT4S\"><BaseURL>p1/</BaseURL>\n"
      " <AdaptationSet mimeType=\"video/mp4\"><BaseURL>../shared/</BaseURL>\n"
      "  <SegmentTemplate timescale=\"1\" duration=\"2\" media=\"$Number$.m4s\" initialization=\"init.mp4\"/>\n"
      "  <Representation id=\"a\" bandwidth=\"1\"><BaseURL>rep/</BaseURL></Representation>\n"
      " </AdaptationSet>\n"
      "</Period>\n"
      "<Period duration=\"PT3S\"><BaseURL>https://ads.example/</BaseURL>\n"
      " <SegmentTemplate timescale=\"1\" duration=\"2\" media=\"ad$Number$.m4s\" initialization=\"ad-init.mp4\"/>\n"
      " <AdaptationSet mimeType=\"video/mp4\"><Representation id=\"b\" bandwidth=\"2\"/></AdaptationSet>\n"
      "</Period>\n";
  const TManifestFollow follow(Manifest, Mpd("", periods), "");
  ASSERT_TRUE(follow.Done()) << follow.Why();
  const TTrackPlan& video = follow.Plan().Video;
  EXPECT_EQ(InitResources(video), (std::vector<TResource>{{"http://cdn.example/root/shared/rep/init.mp4", std::nullopt},
                                                 {"https://ads.example/ad-init.mp4", std::nullopt}}));
  ExpectSegments(video, {{"http://cdn.example/root/shared/rep/1.m4s", std::nullopt, 0, 2},
                         {"http://cdn.example/root/shared/rep/2.m4s", std::nullopt, 2, 2},
                         {"https://ads.example/ad1.m4s", std::nullopt, 4, 2},
                         {"https://ads.example/ad2.m4s", std::nullopt, 6, 1}});
  std::vector<bool> discontinuities, inits;
  for (const TSegment& segment : video.Segments) discontinuities.push_back(segment.Discontinuity);
  EXPECT_EQ(discontinuities, (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(video.InitOf(2), 1u);
  EXPECT_EQ(video.Bandwidth, 2u);
  EXPECT_DOUBLE_EQ(follow.Plan().Duration, 7);
}

TEST(DashFollowTest, RefusesWithOneLineWhy) {
  const std::string video =
      "<AdaptationSet mimeType=\"video/mp4\"><Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet>";
  struct TCase {
    const char* Name;
    std::string Mpd;
    std::string Why;  // its beginning
  };
  std::string deep;
  for (int i = 0; i < 40; ++i) deep = "<x>" + deep + "</x>";
  const TCase cases[] = {
      {"dynamic", Mpd("type=\"dynamic\"", "<Period>" + video + "</Period>"), "live stream"},
      {"ContentProtection",
       Mpd("", "<Period><AdaptationSet mimeType=\"video/mp4\"><ContentProtection "
               "schemeIdUri=\"urn:mpeg:dash:mp4protection:2011\" value=\"cenc\"/>"
               "<Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet></Period>"),
       "DRM (ContentProtection urn:mpeg:dash:mp4protection:2011)"},
      {"only codecs it cannot mux",
       Mpd("", "<Period><AdaptationSet mimeType=\"video/mp4\" codecs=\"dvh1.05.06\">"
               "<Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet></Period>"),
       "unsupported codecs (dvh1.05.06)"},
      {"2^31 repetitions",
       Mpd("", "<Period><AdaptationSet mimeType=\"video/mp4\"><SegmentTemplate media=\"$Time$\">"
               "<SegmentTimeline><S d=\"1\" r=\"2147483647\"/></SegmentTimeline></SegmentTemplate>"
               "<Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet></Period>"),
       "too large"},
      {"numbers for 30 days at 1 ms",
       Mpd("mediaPresentationDuration=\"P29D\"",
           "<Period><AdaptationSet mimeType=\"video/mp4\"><SegmentTemplate media=\"$Number$\" timescale=\"1000\" "
           "duration=\"1\"/><Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet></Period>"),
       "too large"},
      {"number template without duration",
       Mpd("", "<Period><AdaptationSet mimeType=\"video/mp4\"><SegmentTemplate media=\"$Number$\"/>"
               "<Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet></Period>"),
       "malformed MPD"},
      {"unknown template identifier",
       Mpd("mediaPresentationDuration=\"PT4S\"",
           "<Period><AdaptationSet mimeType=\"video/mp4\"><SegmentTemplate media=\"$Index$\" duration=\"2\"/>"
           "<Representation id=\"v\" bandwidth=\"1\"/></AdaptationSet></Period>"),
       "malformed MPD"},
      {"an entity of its own",
       "<?xml version=\"1.0\"?><!DOCTYPE MPD [<!ENTITY a \"aaaaaaaa\">]><MPD><Period>&a;</Period></MPD>",
       "malformed MPD"},
      {"nested too deep", Mpd("", "<Period>" + deep + "</Period>"), "malformed MPD"},
      {"no Period", Mpd("", ""), "malformed MPD"},
      {"not XML", "<MPD><Period></MPD>", "malformed MPD"},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Name);
    ExpectRefusal(TManifestFollow(Manifest, each.Mpd, ""), each.Why);
  }
}

}  // namespace
}  // namespace tavikon::follow::testing
