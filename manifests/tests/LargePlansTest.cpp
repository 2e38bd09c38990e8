// Manifests of a few kilobytes or megabytes that name MaxSegments segments
// with URLs as long as a URL may be: each is read into a plan whose segments
// cost a few dozen bytes each, and whose URLs, made when asked for, are the
// ones the manifest names; or it is refused with one line.

#include <gtest/gtest.h>

#include "LargeManifests.h"
#include "manifests/ManifestFollow.h"
#include "manifests/ReadLimits.h"

namespace tavikon::follow::testing {
namespace {

struct TSpot {
  bool Audio;
  size_t Segment;
  std::string Url;
};

TEST(LargePlansTest, LongUrlsForEverySegmentCostTheirPatternOnce) {
  const std::string dash = LongDirectory("http://127.0.0.1", 8100);
  const std::string hls = LongDirectory("http://127.0.0.1", 8000);
  const std::string hlsShorter = LongDirectory("http://127.0.0.1", 5000);
  const std::string longUri = "seg/" + std::string(2500, 'x') + "-";
  const std::string key = "keys/" + std::string(150, 'k');
  struct TCase {
    const char* Name;
    std::string Url, Body;
    std::string Why;  // the refusal's beginning; empty when read
    std::vector<TSpot> Spots;
    std::string KeyUrl;  // of the video's last segment
  };
  const TCase cases[] = {
      {"MPD with a SegmentTemplate of MaxSegments", "http://127.0.0.1/m.mpd", LargeMpd(dash, 200'000), "",
       {{false, 0, dash + "v/1-0.m4s"},
        {false, 99'999, dash + "v/100000-99999.m4s"},
        {false, 199'999, dash + "v/200000-199999.m4s"},
        {true, 199'999, dash + "a/200000.m4s"}},
       ""},
      {"MPD with one segment too many", "http://127.0.0.1/m.mpd", LargeMpd(dash, 200'001), "too large (more than 200000 segments)", {}, ""},
      {"HLS playlist of MaxSegments", hls + "media.m3u8", LargeMediaPlaylist(200'000, "", key), "",
       {{false, 0, hls + "0.ts"}, {false, 123'456, hls + "123456.ts"}, {false, 199'999, hls + "199999.ts"}},
       hls + key},
      {"HLS playlist of long URIs", hlsShorter + "media.m3u8", LargeMediaPlaylist(1'500, longUri, key), "",
       {{false, 0, hlsShorter + longUri + "0.ts"}, {false, 1'499, hlsShorter + longUri + "1499.ts"}},
       hlsShorter + key},
      {"HLS playlist of one segment too many", hls + "media.m3u8", LargeMediaPlaylist(200'001, "", key),
       "too large (more than 200000 segments)", {}, ""},
  };
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Name);
    ASSERT_LE(each.Body.size(), MaxManifestBytes);
    const TManifestFollow follow(each.Url, each.Body, "");
    if (!each.Why.empty()) {
      EXPECT_TRUE(follow.Failed());
      EXPECT_EQ(follow.Why().substr(0, each.Why.size()), each.Why);
      continue;
    }
    ASSERT_TRUE(follow.Done()) << follow.Why();
    const TPresentation& plan = follow.Plan();
    for (const TTrackPlan* track : {&plan.Video, plan.Audio ? &*plan.Audio : nullptr}) {
      if (!track) continue;
      // Whatever its URLs' length: the segments themselves, and the texts the manifest wrote.
      EXPECT_LE(track->Bytes(), track->Segments.size() * 64 + each.Body.size() + (1u << 20));
    }
    for (const TSpot& spot : each.Spots) {
      const TTrackPlan& track = spot.Audio ? *plan.Audio : plan.Video;
      ASSERT_LT(spot.Segment, track.Segments.size());
      EXPECT_EQ(track.SegmentResource(spot.Segment).Url, spot.Url) << "segment " << spot.Segment;
    }
    if (!each.KeyUrl.empty()) {
      const size_t last = plan.Video.Segments.size() - 1;
      const TKey key = plan.Video.KeyOf(last);
      EXPECT_TRUE(key.Aes128);
      EXPECT_EQ(key.Url, each.KeyUrl);
      EXPECT_EQ(key.Iv[15], static_cast<uint8_t>(last));  // the media sequence number, from 0
    }
  }
}

}  // namespace
}  // namespace tavikon::follow::testing
