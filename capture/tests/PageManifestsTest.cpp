// Which manifests a run follows: what pages load and play from, each once.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "capture/PageManifests.h"

namespace tavikon {
namespace {

const std::map<std::string, std::string> kBodies = {
    {"m.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n"},
    {"low.m3u8", "#EXTM3U\n#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n"},
    {"hi.m3u8", "\xEF\xBB\xBF\r\n#EXTM3U\n#EXTINF:4,\na.ts\n#EXT-X-ENDLIST\n"},
    {"v.mpd", "<?xml version=\"1.0\"?><MPD/>"},
};

// Runs events, one a word: "load:U" (its frame's word comes too late to
// wait for), "load~:U" (its frame's word may come), "in:U@F" (the frame at F
// loaded U), "release" (no more waiting for frames), "source:U@F" (a media
// element's source whose address names a manifest, in the frame at F, if
// given), "source?:U" (one whose does not), "plays", "page", "encrypted",
// "left" (the page is left while the next manifest's body is fetched).
// After each, every manifest due is decided with its body's kind. Gives the
// manifests followed, blank-separated, each with "@" and its frame when
// known.
std::string Followed(const std::string& events, TPageManifests manifests = TPageManifests()) {
  std::istringstream words(events);
  std::string word, followed;
  bool leaveWhileFetching = false;
  while (words >> word) {
    std::string url = word.substr(word.find(':') + 1), frame;
    if (size_t at = url.find('@'); at != std::string::npos) {
      frame = url.substr(at + 1);
      url.resize(at);
    }
    if (word.rfind("load:", 0) == 0) {
      manifests.Loaded(url);
      manifests.Release();
    }
    if (word.rfind("load~:", 0) == 0) manifests.Loaded(url);
    if (word.rfind("in:", 0) == 0) manifests.LoadedIn(url, frame);
    if (word == "release") manifests.Release();
    if (word.rfind("source:", 0) == 0) manifests.MediaSource(url, true, frame);
    if (word.rfind("source?:", 0) == 0) manifests.MediaSource(url, false, frame);
    if (word == "plays") manifests.Plays();
    if (word == "page") manifests.PageShown();
    if (word == "encrypted") manifests.Encrypted();
    if (word == "left") leaveWhileFetching = true;
    while (std::optional<TManifestTicket> ticket = manifests.Next()) {
      if (leaveWhileFetching) manifests.PageShown();
      leaveWhileFetching = false;
      if (manifests.Decide(*ticket, ManifestKindOf(kBodies.at(ticket->Url))))
        followed += ticket->Url + (ticket->FrameUrl.empty() ? "" : "@" + ticket->FrameUrl) + " ";
    }
  }
  return followed;
}

TEST(PageManifestsTest, APageFollowsWhatItPlaysFromOnce) {
  struct TCase {
    const char* Events;
    const char* Followed;
  } cases[] = {
      // A player: the master, then the rendition it plays, then appends.
      {"load:m.m3u8 load:low.m3u8 plays", "m.m3u8 "},
      // A rendition switch after playback began is the master's too.
      {"load:m.m3u8 plays load:low.m3u8 load:hi.m3u8", "m.m3u8 "},
      // A media playlist played on its own; a DASH manifest.
      {"load:hi.m3u8 plays", "hi.m3u8 "},
      {"plays load:v.mpd", "v.mpd "},
      // Loaded but never played from; a page left before it played.
      {"load:v.mpd", ""},
      {"load:v.mpd page plays", ""},
      // The same manifest on a later page, or the same page reloaded.
      {"load:v.mpd plays page load:v.mpd plays", "v.mpd "},
      {"load:m.m3u8 load:low.m3u8 plays page load:m.m3u8 load:low.m3u8 plays", "m.m3u8 "},
      {"load:m.m3u8 load:low.m3u8 plays page load:m.m3u8 load:hi.m3u8 plays", "m.m3u8 "},
      // A media element's source: by its name, or as a manifest it loaded.
      {"source:hi.m3u8", "hi.m3u8 "},
      {"source?:v.mpd", ""},
      {"load:v.mpd source?:v.mpd", "v.mpd "},
      // Encrypted Media Extensions: nothing of that page, before or after.
      {"load:v.mpd encrypted plays", ""},
      {"encrypted load:v.mpd plays page load:v.mpd plays", "v.mpd "},
      // A media playlist whose page was left before its body came.
      {"load:hi.m3u8 left plays", ""},
      {"load:v.mpd left plays", "v.mpd "},
  };
  for (const TCase& c : cases) EXPECT_EQ(Followed(c.Events), c.Followed) << c.Events;
}

TEST(PageManifestsTest, AManifestIsTheFrameOfItsLoad) {
  struct TCase {
    const char* Events;
    const char* Followed;
  } cases[] = {
      // The frame's word before the view's load, or after it.
      {"in:v.mpd@http://ad/f load~:v.mpd plays", "v.mpd@http://ad/f "},
      {"load~:v.mpd plays in:v.mpd@http://ad/f", "v.mpd@http://ad/f "},
      // No word: the load waits, then is the page's.
      {"load~:v.mpd plays", ""},
      {"load~:v.mpd plays release", "v.mpd "},
      {"load~:v.mpd plays release in:v.mpd@http://ad/f", "v.mpd "},
      // A media element's source in a frame.
      {"source:hi.m3u8@http://ad/f", "hi.m3u8@http://ad/f "},
      {"load~:v.mpd source?:v.mpd@http://ad/f", "v.mpd@http://ad/f "},
      // Two frames, each with its own; a word of the page before is forgotten.
      {"load~:v.mpd load~:hi.m3u8 in:hi.m3u8@http://ad/f in:v.mpd@http://h/p plays",
       "v.mpd@http://h/p hi.m3u8@http://ad/f "},
      {"in:v.mpd@http://ad/f page load~:v.mpd plays release", "v.mpd "},
  };
  for (const TCase& c : cases) EXPECT_EQ(Followed(c.Events), c.Followed) << c.Events;
}

TEST(PageManifestsTest, EncryptionIsToldOnceForAPageWithManifests) {
  TPageManifests manifests;
  EXPECT_FALSE(manifests.Encrypted());  // nothing to follow: nothing to say
  manifests.PageShown();
  manifests.Loaded("v.mpd");
  manifests.Release();
  manifests.Plays();
  std::optional<TManifestTicket> ticket = manifests.Next();
  ASSERT_TRUE(ticket);
  EXPECT_TRUE(manifests.Encrypted());
  EXPECT_FALSE(manifests.Encrypted());
  // Taken before the page was found encrypted: not followed.
  EXPECT_FALSE(manifests.Decide(*ticket, EManifestKind::Dash));
}

TEST(PageManifestsTest, CountsAreBounded) {
  // Past its share a page's manifests are ignored; the run forgets the
  // oldest it took, and may follow that one again.
  EXPECT_EQ(Followed("load:v.mpd load:hi.m3u8 plays", TPageManifests(1)), "v.mpd ");
  EXPECT_EQ(Followed("load:v.mpd plays page load:hi.m3u8 plays page load:v.mpd plays", TPageManifests(8, 1)),
            "v.mpd hi.m3u8 v.mpd ");
}

}  // namespace
}  // namespace tavikon
