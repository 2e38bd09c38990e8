// Where a recording of a page's video goes among the recordings of it that
// the cache keeps: nothing the user played is lost.

#include <gtest/gtest.h>

#include <map>

#include "capture/RecordedVideo.h"
#include "capture/RecordingEntry.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

// Kept recordings by URL; commits are not the question here.
class TKeptRecordings : public IUrlCache {
 public:
  uint32_t Commit(const TCacheCommit&) override { return 0; }
  std::optional<TCachedEntry> Find(const std::string& urlGb18030) override {
    auto entry = Entries.find(urlGb18030);
    if (entry == Entries.end()) return std::nullopt;
    return TCachedEntry{entry->second, 0};
  }
  std::map<std::string, std::string> Entries;  // header texts
};

std::string Url(int copy) { return Utf8ToGb18030(RecordingEntryUrl("http://h/v", "视频", "mp4", copy)); }

std::string Header(const std::vector<TTimeRange>& held, std::string_view video = kPageStreamVideo) {
  return RecordingHeaderText({"/x/out.mp4", "mp4", "video/mp4", 1, held}, 1, video);
}

TEST(RecordingEntryTest, ARecordingReplacesOnlyOneWhoseTimeItAllHolds) {
  using TTimes = std::vector<TTimeRange>;
  const std::string older = "HTTP/1.1 200 OK\r\nX-Recorded-Duration: 60.000\r\n\r\n";
  struct TCase {
    const char* Name;
    std::map<int, std::string> Kept;  // header texts by copy
    TTimes Held;
    int Copy;  // where it goes; 0: nowhere
  } cases[] = {
      {"the first", {}, {{0, 60}}, 1},
      {"the same time again", {{1, Header({{0, 60}})}}, {{0, 60}}, 0},
      {"less of it", {{1, Header({{0, 60}})}}, {{10, 20}}, 0},
      {"all of it and more", {{1, Header({{0, 60}})}}, {{0, 200}}, 1},
      {"a frame less at the end", {{1, Header({{0, 60}})}}, {{0, 59.9}, {100, 120}}, 1},
      {"a later part", {{1, Header({{0, 60}})}}, {{50, 200}}, 2},
      {"two seconds against a whole five", {{1, Header({{0, 5}})}}, {{0, 1}, {5, 6}}, 2},
      {"a whole five against two seconds", {{1, Header({{0, 1}, {5, 6}})}}, {{0, 5}}, 2},
      {"what the second holds", {{1, Header({{0, 10}})}, {2, Header({{20, 30}})}}, {{22, 28}}, 0},
      {"over the second", {{1, Header({{0, 10}})}, {2, Header({{20, 30}})}}, {{15, 40}}, 2},
      {"into a name left free", {{1, Header({{0, 10}})}, {3, Header({{20, 30}})}}, {{40, 50}}, 2},
      {"beside one that names no times", {{1, older}}, {{0, 100}}, 2},
      {"a million seconds apart", {{1, Header({{0, 3}, {1e6 + 3, 1e6 + 6}})}}, {{0, 3}}, 0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TKeptRecordings cache;
    for (const auto& [copy, header] : test.Kept) cache.Entries[Url(copy)] = header;
    TRecordingPlace place = PlaceRecording(cache, "http://h/v#t=1", "视频", "mp4", kPageStreamVideo, test.Held);
    EXPECT_EQ(place.UrlGb18030, test.Copy ? Url(test.Copy) : "");
    EXPECT_EQ(place.Reason.empty(), test.Copy != 0);
  }

  TKeptRecordings full;
  for (int copy = 1; copy <= kMaxRecordingCopies; ++copy)
    full.Entries[Url(copy)] = Header({{copy * 10.0, copy * 10.0 + 1}});
  EXPECT_EQ(PlaceRecording(full, "http://h/v", "视频", "mp4", kPageStreamVideo, {{0, 1}}).UrlGb18030, "");
}

TEST(RecordingEntryTest, OnlyARecordingOfTheSameVideoReplacesOrYields) {
  using TTimes = std::vector<TTimeRange>;
  const std::string a = ManifestVideo("https://cdn.h/a/master.m3u8?sig=1&t=2#x");
  const std::string legacy = "HTTP/1.1 200 OK\r\nX-Recorded-Duration: 30.000\r\nX-Recorded-Times: 0.000,30.000\r\n\r\n";
  // A stream the page appended while it played a, the one manifest followed there.
  TStreamTies ties;
  ties.Followed("http://h/v#t=1", 1, a);
  const std::string tied = ties.VideoOf("http://h/v", 0);
  struct TCase {
    const char* Name;
    std::map<int, std::string> Kept;  // header texts by copy
    std::string Video;
    TTimes Held;
    int Copy;  // where it goes; 0: nowhere
  } cases[] = {
      {"the same manifest signed anew", {{1, Header({{0, 30}}, a)}},
       ManifestVideo("https://cdn.h/a/master.m3u8?sig=9"), {{0, 30}}, 0},
      {"the same manifest, more of it", {{1, Header({{0, 20}}, a)}}, ManifestVideo("https://cdn.h/a/master.m3u8"),
       {{0, 30}}, 1},
      {"another manifest of the page, shorter", {{1, Header({{0, 30}}, a)}},
       ManifestVideo("https://cdn.h/b/master.m3u8?sig=1"), {{0, 20}}, 2},
      {"another manifest of the page, longer", {{1, Header({{0, 20}}, a)}}, ManifestVideo("https://cdn.h/b.mpd"),
       {{0, 30}}, 2},
      {"over the one of its own video among others",
       {{1, Header({{0, 30}}, ManifestVideo("https://cdn.h/b.mpd"))}, {2, Header({{0, 5}}, a)}}, a, {{0, 10}}, 2},
      {"the page's appends beside the follow of another manifest", {{1, Header({{0, 30}}, a)}}, kPageStreamVideo,
       {{0, 4}}, 2},
      {"the appends of a followed manifest", {{1, Header({{0, 30}}, a)}}, tied, {{0, 4}}, 0},
      {"a kept one without a video, against a longer one", {{1, legacy}}, a, {{0, 60}}, 2},
      {"a kept one without a video, against a shorter one", {{1, legacy}}, a, {{0, 10}}, 2},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TKeptRecordings cache;
    for (const auto& [copy, header] : test.Kept) cache.Entries[Url(copy)] = header;
    TRecordingPlace place = PlaceRecording(cache, "http://h/v#t=1", "视频", "mp4", test.Video, test.Held);
    EXPECT_EQ(place.UrlGb18030, test.Copy ? Url(test.Copy) : "");
  }
}

TEST(RecordingEntryTest, AStreamIsTiedToTheManifestItsPlaceFollowedWhereThatCanBeTold) {
  const std::string a = ManifestVideo("http://h/a.m3u8"), b = ManifestVideo("http://h/b.m3u8");
  struct TFollow {
    const char* Place;
    uint32_t Visit;
    std::string Video;
    double Seconds;  // 0: not built yet
  };
  struct TCase {
    const char* Name;
    std::vector<TFollow> Follows;
    double StreamSeconds;
    std::string Video;
  } cases[] = {
      {"nothing followed", {}, 20, kPageStreamVideo},
      {"one followed, still running", {{"http://h/p", 1, a, 0}}, 20, a},
      {"one followed, the stream's length unknown", {{"http://h/p#top", 1, a, 20}}, 0, a},
      {"one followed, of another length", {{"http://h/p", 1, a, 60}}, 20, kPageStreamVideo},
      {"one followed in another frame", {{"http://x/frame", 1, a, 20}}, 20, kPageStreamVideo},
      {"two followed, one of its length", {{"http://h/p", 1, a, 20}, {"http://h/p", 1, b, 30}}, 20.4, a},
      {"two followed, one not built", {{"http://h/p", 1, a, 20}, {"http://h/p", 1, b, 0}}, 20, kPageStreamVideo},
      {"two followed, the stream's length unknown", {{"http://h/p", 1, a, 20}, {"http://h/p", 1, b, 30}}, 0,
       kPageStreamVideo},
      {"two of the same length", {{"http://h/p", 1, a, 20}, {"http://h/p", 1, b, 20}}, 20, kPageStreamVideo},
      {"one on an earlier visit, another on the latest", {{"http://h/p", 1, a, 20}, {"http://h/p", 2, b, 30}}, 0,
       b},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TStreamTies ties;
    for (const TFollow& follow : test.Follows) {
      ties.Followed(follow.Place, follow.Visit, follow.Video);
      if (follow.Seconds > 0) ties.Presented(follow.Video, follow.Seconds);
    }
    EXPECT_EQ(ties.VideoOf("http://h/p", test.StreamSeconds), test.Video);
  }
}

TEST(RecordingEntryTest, ASecondCopyIsNamedAfterTheTitleWithItsNumber) {
  EXPECT_EQ(RecordingEntryUrl("http://h/v", "某 a", "mp4", 2),
            "http://h/v#tavikon-recording/%E6%9F%90%20a%282%29.mp4");
  // The number survives a title cut at the library's 96 bytes.
  std::string title(200, 'x');
  EXPECT_EQ(RecordingEntryUrl("http://h/", title, "mkv", 12),
            "http://h/#tavikon-recording/" + std::string(92, 'x') + "%2812%29.mkv");
}

TEST(RecordingEntryTest, TheHeaderNamesTheHeldTimesWithinItsBound) {
  // A thousand one-second parts, two to ten seconds apart: the header names
  // at most its bound of ranges, and they hold every part.
  std::vector<TTimeRange> held;
  double at = 0;
  for (int i = 0; i < 1000; ++i, at += 3 + i % 9) held.push_back({at, at + 1});
  std::string header = RecordingHeaderText({"/x/out.mp4", "mp4", "video/mp4", 1000, held}, 1, kPageStreamVideo);
  EXPECT_LT(header.size(), 2000u);
  std::optional<std::vector<TTimeRange>> named = RecordedTimes(header);
  ASSERT_TRUE(named);
  EXPECT_LE(named->size(), kMaxNamedRanges);
  EXPECT_TRUE(HoldsAll(*named, held));
  EXPECT_EQ(RecordedTimes(Header({{-1.4, 2.5}, {1e6, 1e6 + 1.25}})),
            (std::optional<std::vector<TTimeRange>>{{{-1.4, 2.5}, {1e6, 1e6 + 1.25}}}));

  for (const char* value : {"", "1,2 3", "2,1", "5,6 1,2", "nan,1", "1e999,1e999", "0,1  2,3", "1;2"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(RecordedTimes(std::string("HTTP/1.1 200 OK\r\nX-Recorded-Times: ") + value + "\r\n\r\n"), std::nullopt);
  }
}

}  // namespace
}  // namespace tavikon
