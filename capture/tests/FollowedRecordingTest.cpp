// A video fetched whole from its manifest becomes its page's recording.

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "capture/FollowedRecording.h"
#include "platform/Gb18030.h"
#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

class TCommitsSeen : public IUrlCache {
 public:
  uint32_t Commit(const TCacheCommit& commit) override {
    Commits.push_back(commit);
    return Error;
  }
  std::optional<TCachedEntry> Find(const std::string&) override { return std::nullopt; }
  std::vector<TCacheCommit> Commits;
  uint32_t Error = 0;
};

TEST(FollowedRecordingTest, IsCommittedAsThePagesRecordingMarkedWhole) {
  test::TTempFolder folder;
  std::ofstream(folder / "out.mp4") << "0123456789";
  TBuiltStream stream{folder / "out.mp4", "mp4", "video/mp4", 60.5};
  TCommitsSeen cache;

  TRecordingOutcome outcome = CommitFollowedRecording(cache, "http://127.0.0.1/视频.htm#x", "某视频", stream);
  ASSERT_TRUE(outcome.Committed) << outcome.Reason;
  ASSERT_EQ(cache.Commits.size(), 1u);
  const TCacheCommit& commit = cache.Commits[0];
  // The key a recording of the page's appends has: it replaces that one.
  EXPECT_EQ(commit.UrlGb18030, Utf8ToGb18030(RecordingEntryUrl("http://127.0.0.1/视频.htm", "某视频", "mp4")));
  EXPECT_EQ(commit.FileUtf8, stream.File);
  EXPECT_EQ(commit.Extension, "mp4");
  EXPECT_EQ(RecordedDuration(commit.HeaderText), 60.5);
  EXPECT_NE(commit.HeaderText.find("Content-Length: 10\r\n"), std::string::npos);
  EXPECT_TRUE(IsWholeRecording(commit.HeaderText));
  EXPECT_FALSE(IsWholeRecording(RecordingHeaderText(stream, 10)));

  // The cache's refusal and a file that is gone are said, not hidden.
  cache.Error = 8;
  EXPECT_EQ(CommitFollowedRecording(cache, "http://h/", "t", stream).Reason, "the cache refused it (error 8)");
  stream.File = folder / "gone.mp4";
  EXPECT_FALSE(CommitFollowedRecording(cache, "http://h/", "t", stream).Committed);
  EXPECT_EQ(cache.Commits.size(), 2u);
}

}  // namespace
}  // namespace tavikon
