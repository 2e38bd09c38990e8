// A video fetched whole from its manifest becomes its page's recording.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

#include "capture/FollowedRecording.h"
#include "platform/Gb18030.h"
#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

// Entries by URL, as the cache keeps them; commits go in as they come.
class TEntries : public IUrlCache {
 public:
  uint32_t Commit(const TCacheCommit& commit) override {
    Commits.push_back(commit);
    if (!Error) Headers[commit.UrlGb18030] = commit.HeaderText;
    return Error;
  }
  std::optional<TCachedEntry> Find(const std::string& url) override {
    auto found = Headers.find(url);
    if (found == Headers.end()) return std::nullopt;
    return TCachedEntry{found->second, 0};
  }
  std::map<std::string, std::string> Headers;
  std::vector<TCacheCommit> Commits;
  uint32_t Error = 0;
};

// What the page played, tied to the manifest it played from.
constexpr char kManifest[] = "manifest http://127.0.0.1/a.m3u8";

std::string PageEntry(int copy) {
  return Utf8ToGb18030(RecordingEntryUrl("http://127.0.0.1/视频.htm", "某视频", "mp4", copy));
}

TEST(FollowedRecordingTest, ReplacesWhatThePagePlayedAndIsNotReplacedByIt) {
  test::TTempFolder folder;
  std::ofstream(folder / "out.mp4") << "0123456789";
  TBuiltStream whole{folder / "out.mp4", "mp4", "video/mp4", 60.5, {}};
  TBuiltStream played{folder / "out.mp4", "mp4", "video/mp4", 4, {{0, 4}}};
  TEntries cache;
  // What the page played before it was left.
  ASSERT_TRUE(CommitBuiltRecording(cache, "http://127.0.0.1/视频.htm", "某视频", kManifest, played).Committed);

  TRecordingOutcome outcome = CommitFollowedRecording(cache, "http://127.0.0.1/视频.htm#x", "某视频",
                                                     "http://127.0.0.1/a.m3u8?sig=1", whole);
  ASSERT_TRUE(outcome.Committed) << outcome.Reason;
  ASSERT_EQ(cache.Commits.size(), 2u);
  const TCacheCommit& commit = cache.Commits[1];
  EXPECT_EQ(commit.UrlGb18030, PageEntry(1));
  EXPECT_EQ(commit.FileUtf8, whole.File);
  EXPECT_EQ(RecordedDuration(commit.HeaderText), 60.5);
  EXPECT_EQ(RecordedTimes(commit.HeaderText), (std::vector<TTimeRange>{{0, 60.5}}));
  EXPECT_NE(commit.HeaderText.find("Content-Length: 10\r\n"), std::string::npos);
  EXPECT_EQ(RecordedVideoOf(commit.HeaderText), kManifest);
  // Both what the page played and the followed video stay until deleted.
  EXPECT_EQ(cache.Commits[0].Keeping, TEntryKeeping::UntilDeleted);
  EXPECT_EQ(commit.Keeping, TEntryKeeping::UntilDeleted);

  // The page playing on afterwards adds nothing.
  played.Held = {{0, 30}};
  EXPECT_FALSE(CommitBuiltRecording(cache, "http://127.0.0.1/视频.htm", "某视频", kManifest, played).Committed);
  EXPECT_EQ(cache.Commits.size(), 2u);
}

// A follow that stopped at the disk's bound keeps its start beside what
// the page played, whichever holds more time and whichever comes first.
TEST(FollowedRecordingTest, TheStartOfAStoppedFollowIsKeptBesideWhatThePagePlayed) {
  test::TTempFolder folder;
  std::ofstream(folder / "out.mp4") << "0123456789";
  TBuiltStream start{folder / "out.mp4", "mp4", "video/mp4", 10, {}};
  start.Cut = EKeptPart::UpToFullDisk;
  TBuiltStream played{folder / "out.mp4", "mp4", "video/mp4", 14, {{0, 14}}};
  for (bool followFirst : {true, false}) {
    SCOPED_TRACE(followFirst ? "the follow's start first" : "what was played first");
    TEntries cache;
    auto follow = [&] {
      return CommitFollowedRecording(cache, "http://127.0.0.1/视频.htm", "某视频", "http://127.0.0.1/a.m3u8", start);
    };
    auto page = [&] { return CommitBuiltRecording(cache, "http://127.0.0.1/视频.htm", "某视频", kManifest, played); };
    ASSERT_TRUE((followFirst ? follow() : page()).Committed);
    ASSERT_TRUE((followFirst ? page() : follow()).Committed);
    ASSERT_EQ(cache.Headers.size(), 2u);
    EXPECT_EQ(RecordedVideoOf(cache.Headers[PageEntry(followFirst ? 1 : 2)]), std::string(kManifest) + "#start");
  }
}

TEST(FollowedRecordingTest, SaysWhyItIsNotKept) {
  test::TTempFolder folder;
  std::ofstream(folder / "out.mp4") << "0123456789";
  TBuiltStream stream{folder / "out.mp4", "mp4", "video/mp4", 60.5, {}};
  TEntries cache;
  cache.Error = 8;
  EXPECT_EQ(CommitFollowedRecording(cache, "http://h/", "t", "http://h/a.m3u8", stream).Reason,
            "the cache refused it (error 8)");
  stream.File = folder / "gone.mp4";
  TRecordingOutcome gone = CommitFollowedRecording(cache, "http://h/", "t", "http://h/a.m3u8", stream);
  EXPECT_FALSE(gone.Committed);
  EXPECT_EQ(gone.Reason, "the built file is gone");
}

}  // namespace
}  // namespace tavikon
