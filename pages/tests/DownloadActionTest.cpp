// Downloads of what the browser cannot show: which responses, the proposed
// name, and what the user sees from the dialog to the end.

#include "pages/DownloadAction.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "PageFixture.h"
#include "RecordingWindow.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

// The two main-page video/x-flv rows differ only in their status: 206 is saved, 404 is not. Status
// 0 is accepted like a success. The audio and video rows are saved although their third fact is
// true, as it is for the text/html page that is not.
TEST(Download, OnlyAPagesOwnResponseThatCannotBeShownIsSaved) {
  struct Case {
    TResponseFacts response;
    bool download;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{true, 200, true, "text/html", false}, false},
           {{true, 200, false, "application/octet-stream", false}, true},
           {{true, 200, true, "text/plain", true}, true},
           {{true, 206, true, "video/x-flv", false}, true},
           {{true, 0, true, "audio/mpeg", false}, true},
           // A frame's response is never saved behind the page's back, nor
           // is a server's error page.
           {{false, 200, false, "application/octet-stream", true}, false},
           {{true, 404, true, "video/x-flv", false}, false},
       }) {
    EXPECT_EQ(ShouldDownload(c.response), c.download) << c.response.MimeType;
  }
}

// A usable suggested name goes before the URL's. The last path segment is taken before its escapes
// are resolved, so "a%2F..%2Fb" becomes "a/../b" and then, with each slash replaced, "a_.._b".
// When neither source gives a usable name, as with ".." and a URL without a path, the result is
// "download".
TEST(Download, ProposesTheFileNameOfTheUrl) {
  struct Case {
    std::string url, suggested, name;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"http://127.0.0.1:8000/media/clip.flv?x=1#t", "", "clip.flv"},
           {"http://v.example/%E8%A7%86%E9%A2%91%20a.flv", "", "视频 a.flv"},
           {"http://v.example/a.bin", "movie.flv", "movie.flv"},
           // Never a path, never a name that is none.
           {"http://v.example/x", "../../etc/passwd", ".._.._etc_passwd"},
           {"http://v.example/a%2F..%2Fb", "", "a_.._b"},
           {"http://v.example/", "", "download"},
           {"http://v.example", "..", "download"},
       }) {
    EXPECT_EQ(ProposedDownloadName(c.url, c.suggested), c.name) << c.url;
  }
}

// One recording window fills five places of the context, so its Log holds dialog, title, progress,
// sound and message calls in the order they came. FKept collects the files that the action hands
// over after a complete download.
class DownloadActionTest : public ::testing::Test {
 protected:
  DownloadActionTest()
      : FAction(TDownloadContext{FWindow, FWindow, FWindow, FWindow, FWindow,
                                 [this](const TDownloadedFile& file) { FKept.push_back(file); }}) {}

  std::string Target(const std::string& name) { return (FProgram.Folder / name).string(); }

  TProgramFolder FProgram;
  TRecordingWindow FWindow;
  std::vector<TDownloadedFile> FKept;
  // Declared last, because its context names FWindow and its callback writes to FKept: both have
  // to be built before it and destroyed after it.
  TDownloadAction FAction;
};

TEST_F(DownloadActionTest, ASavedDownloadShowsItsProgressAndLandsInTheCache) {
  FWindow.ChosenFile = Target("clip.flv");
  EXPECT_EQ(FAction.ChooseTarget("http://127.0.0.1/v/clip.flv", ""), Target("clip.flv"));
  EXPECT_EQ(FWindow.ProposedName, "clip.flv");
  EXPECT_EQ(FWindow.Filter, "*.flv|*.flv|任意文件|*.*");
  FAction.TargetCreated();
  FAction.Progress(1024, 1500);
  FAction.Progress(1500, 1500);
  const std::vector<std::pair<std::string, std::string>> headers{{"Content-Type", "video/x-flv"},
                                                                  {"content-length", "1500"}};
  FAction.Finished({"http://127.0.0.1/v/clip.flv", 200, headers, ""}, 1500);
  // The range is set once, ahead of the first position, though two progress reports came with the
  // same total.
  EXPECT_EQ(FWindow.Log, (std::vector<std::string>{"SaveDialog clip.flv", "Title 正在下载", "Range 0..1500",
                                                   "Position 1024", "Position 1500", "Beep", "Title 下载完毕"}));
  ASSERT_EQ(FKept.size(), 1u);
  EXPECT_EQ(FKept[0].PathUtf8, Target("clip.flv"));
  EXPECT_EQ(FKept[0].Url, "http://127.0.0.1/v/clip.flv");
  EXPECT_FALSE(FAction.Running());
}

TEST_F(DownloadActionTest, NothingIsFetchedWhenCancelledOrTheNameIsTaken) {
  // An empty path is the dialog's cancel: it brings no beep and no message, unlike the taken name
  // below.
  FWindow.ChosenFile = "";
  EXPECT_EQ(FAction.ChooseTarget("http://v.example/a.flv", ""), "");
  // The temporary stream is closed at the end of the statement, so the file has its content before
  // the action looks for it.
  std::ofstream(Target("taken.flv")) << "mine";
  FWindow.ChosenFile = Target("taken.flv");
  EXPECT_EQ(FAction.ChooseTarget("http://v.example/a.flv", ""), "");
  EXPECT_EQ(FWindow.Log, (std::vector<std::string>{"SaveDialog a.flv", "SaveDialog a.flv", "Beep",
                                                   "Message 文件已存在，请更换文件名重新保存！"}));
  EXPECT_FALSE(FAction.Running());
  // A failure report of a download that never started touches nothing.
  FAction.Failed("cancelled");
  EXPECT_EQ(FProgram.Read(Target("taken.flv")), "mine");
}

TEST_F(DownloadActionTest, AFailedDownloadRemovesItsPartialFileAndSaysWhy) {
  FWindow.ChosenFile = Target("part.flv");
  ASSERT_EQ(FAction.ChooseTarget("http://v.example/part.flv", ""), Target("part.flv"));
  // One download at a time: a second one is refused while the first runs.
  FWindow.ChosenFile = Target("other.flv");
  // Refused although TargetCreated has not run yet: a download counts as running once ChooseTarget
  // has returned a path.
  EXPECT_EQ(FAction.ChooseTarget("http://v.example/other.flv", ""), "");
  std::ofstream(Target("part.flv")) << "half";
  FAction.TargetCreated();
  // Drops what both ChooseTarget calls logged, leaving just what Failed shows.
  FWindow.Log.clear();
  FAction.Failed("Connection terminated unexpectedly");
  EXPECT_FALSE(fs::exists(Target("part.flv")));
  EXPECT_EQ(FWindow.Log, (std::vector<std::string>{
                             "Title 下载失败",
                             "Message 下载没有完成，未完成的文件已删除。\nConnection terminated unexpectedly"}));
  EXPECT_TRUE(FKept.empty());
}

// With 5000000 bytes announced and 200003 received, the file is removed and not handed over.
// Without a Content-Length there is nothing to compare, so the body counts as complete.
TEST_F(DownloadActionTest, ABodyCutShortOfItsAnnouncedLengthIsAFailure) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    uint64_t received;
    bool complete;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{{"Content-Length", "5000000"}}, 200003, false},
           {{{"Content-Length", "200003"}}, 200003, true},
           {{}, 200003, true},
           // A compressed body is stored decoded: its length says nothing.
           {{{"Content-Length", "1000"}, {"Content-Encoding", "gzip"}}, 200003, true},
       }) {
    FWindow.ChosenFile = Target("cut.flv");
    // Succeeds in each round only because Finished ended the download before it, also when that
    // one failed.
    ASSERT_EQ(FAction.ChooseTarget("http://v.example/cut.flv", ""), Target("cut.flv"));
    std::ofstream(Target("cut.flv")) << "part";
    FAction.TargetCreated();
    FKept.clear();
    FAction.Finished({"http://v.example/cut.flv", 200, c.headers, ""}, c.received);
    EXPECT_EQ(fs::exists(Target("cut.flv")), c.complete) << c.received;
    EXPECT_EQ(FKept.size(), c.complete ? 1u : 0u);
    EXPECT_EQ(FWindow.Log.back().starts_with("Message 下载没有完成"), !c.complete);
    // A file left here would make the next round's ChooseTarget refuse the name as taken. Where
    // the failure already removed it, this does nothing.
    fs::remove(Target("cut.flv"));
  }
}

}  // namespace
}  // namespace tavikon
