// The save and delete actions with a real chunked copy under the GLib main
// loop, and recording fakes for the window, the cache deletes and the scan.

#include "pages/PageActions.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>

#include "ClickedLink.h"
#include "PageFixture.h"
#include "RecordingCommandTarget.h"
#include "RecordingWindow.h"
#include "cache/LinkArgument.h"
#include "pages/CommandDispatcher.h"
#include "platform/Error.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

const std::string kSaved = "Title 保存完毕";
const std::string kFailed = "Title 保存失败";

class PageActionsTest : public testing::Test {
 protected:
  // A cached file of `size` bytes in the cache folder; its GB18030 path.
  std::string CacheFile(const std::string& nameUtf8, size_t size) {
    fs::create_directories(Program.Folder / "cache");
    const fs::path path = Program.Folder / "cache" / nameUtf8;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    std::ofstream(path, std::ios::binary) << bytes;
    return Utf8ToGb18030(path.string());
  }
  // A path in the cache folder with no file behind it.
  std::string Vanished(const std::string& nameUtf8) {
    return Utf8ToGb18030((Program.Folder / "cache" / nameUtf8).string());
  }
  // Where the user saves (UTF-8), chosen in the dialog.
  std::string SaveAs(const std::string& nameUtf8) {
    fs::create_directories(Program.Folder / "saved");
    Window.ChosenFile = (Program.Folder / "saved" / nameUtf8).string();
    return Window.ChosenFile;
  }

  // Runs the main loop until the running copy has finished or failed.
  void RunCopy() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto ended = [&] {
      for (const std::string& entry : Window.Log)
        if (entry == kSaved || entry == kFailed) return true;
      return false;
    };
    while (!ended()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the copy never ended";
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

  // The log from its first entry equal to `from` on.
  std::vector<std::string> LogFrom(const std::string& from) const {
    auto at = std::find(Window.Log.begin(), Window.Log.end(), from);
    return std::vector<std::string>(at, Window.Log.end());
  }

  std::string ProcessingPage() const { return "Navigate " + Program.Address("Copying.htm") + "#Now"; }

  // Another browser's cache entry whose body is the file `nameUtf8` of
  // `size` bytes, of which `bodySize` are listed; it is listed at the next
  // ListBrowserEntries.
  std::string BrowserCacheFile(const std::string& url, const std::string& type, size_t size, uint64_t bodySize) {
    TBrowserCacheEntry entry;
    entry.Url = url;
    entry.ContentType = type;
    entry.Status = 200;
    entry.LastUsed = 1700000000 - static_cast<int64_t>(BrowserCache.size());
    entry.BodySize = bodySize;
    entry.Files = {Gb18030ToUtf8(CacheFile("browser-" + std::to_string(BrowserCache.size()) + "_0", size))};
    BrowserCache.push_back(entry);
    return entry.Files.front();
  }
  // The list page of `own`, then the other browser's entries, as a scan
  // leaves it.
  void ListBrowserEntries(const std::vector<TListed>& own) {
    Browsers.Adopt(Browsers.Read());
    Program.List(own, &Browsers);
  }
  // CopyBrowserCacheBody's part: the first BodySize bytes of the entry's file.
  static bool CopyBody(const TBrowserCacheEntry& entry, const std::string& destination, std::string* error) {
    const std::string body = TProgramFolder::Read(entry.Files.front());
    if (body.size() < entry.BodySize) return *error = "changed", false;
    std::ofstream(destination, std::ios::binary) << body.substr(0, entry.BodySize);
    return true;
  }

  TProgramFolder Program;
  TRecordingWindow Window;
  TWVFileCopy Copy;
  std::vector<std::string> Deleted;
  // The entries of one Chromium cache, whose lock is BrowserLock.
  std::vector<TBrowserCacheEntry> BrowserCache;
  const std::string BrowserLock = (Program.Folder / "SingletonLock").string();
  TBrowserEntries Browsers{
      [this] { return std::vector<TBrowserCacheFolder>{{EBrowserKind::Chromium, "/c", BrowserLock, "Chromium"}}; },
      [this](const TBrowserCacheFolder&) { return BrowserCache; }, CopyBody};
  TPageActions Actions{{Program.State, Window, Window, Window, Window, Window, Window, Copy,
                        [this](const std::string& url) { Deleted.push_back(url); },
                        [this] { Window.Log.push_back("RefreshList"); }, &Browsers}};
};

// The main window's part in a click: each command link to its action.
class TActionsTarget : public TRecordingCommandTarget {
 public:
  explicit TActionsTarget(TPageActions& actions) : FActions(actions) {}
  void ShowPreview(const std::string& path) override { FActions.ShowPreview(path); }
  void Save(const std::string& path) override { FActions.Save(path); }
  void SaveAndDelete(const std::string& path) override { FActions.SaveAndDelete(path); }
  void Delete(const std::string& sourceUrl) override { FActions.Delete(sourceUrl); }
  void DeleteAll() override { FActions.DeleteAll(); }

 private:
  TPageActions& FActions;
};

// Pages, links and actions together: a click on a link of a page the
// program wrote, through the browser and the dispatcher.
class PageLinksTest : public PageActionsTest {
 protected:
  void Click(const std::string& href) {
    bool cancel = false;
    Dispatcher.WeberBeforeNavigate2(ClickedLinkUrl(href), TNavigationOrigin::OwnPage, cancel);
    EXPECT_TRUE(cancel) << href;
  }
  // The href of a link of the list page's entry `entry` (from 0).
  std::string EntryLink(size_t entry, std::string_view scheme) const {
    const std::string list = Program.ListText();
    size_t at = list.find("<tr><td>");
    for (size_t i = 0; i < entry; ++i) at = list.find("<tr><td>", at + 1);
    return LinkHref(list, scheme, at);
  }

  struct : IWindowPosition {
    int Left() const override { return 0; }
    int Top() const override { return 0; }
  } Position;
  TActionsTarget Target{Actions};
  TCommandDispatcher Dispatcher{Target, Position, Window};
};

// "+" and "%20" are common in source URLs and occur in file names; neither
// the dispatcher's decoding nor the browser's reading of "del://http://"
// may turn them into another entry's text.
TEST_F(PageLinksTest, EachEntrysLinksActOnThatEntryWhateverItsPathAndUrlHold) {
  const std::vector<TListed> entries = {
      {CacheFile("a+b%20c.flv", 1500), "http://v.example/a+b%20c.flv?q=1+2"},
      {CacheFile("a b c.flv", 1500), "http://v.example/a b c.flv?q=1 2"},
      {CacheFile("a+b c.flv", 1500), "http://v.example:8080/a%2Bb%20c.flv?q=%31+2"},
      {CacheFile("100%25 & \"x\".flv", 1500), Gb18030("http://v.example/视频%25 & \"x\".flv")},
  };
  Program.List(entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string entryPreview = EntryLink(i, "prv://");
    Deleted.clear();
    Click(EntryLink(i, "del://"));
    EXPECT_EQ(Deleted, std::vector<std::string>{entries[i].Url}) << i;

    // The preview and the save's processing notice stand at this entry.
    Click(entryPreview);
    const std::string view = Program.ReadPage("View.htm");
    EXPECT_EQ(LinkHref(view, "prv://", view.find("<a name=\"Now\"")), entryPreview) << i;
    Window.ChosenFile.clear();
    Click(EntryLink(i, "sav://"));
    EXPECT_EQ(Window.ProposedName, fs::path(Gb18030ToUtf8(entries[i].Path)).filename().string()) << i;
    const std::string copying = Program.ReadPage("Copying.htm");
    EXPECT_EQ(LinkHref(copying, "prv://", copying.find("<a name=\"Now\"")), entryPreview) << i;
  }

  Deleted.clear();
  Click(LinkHref(Program.ListText(), "dal://"));
  std::vector<std::string> urls;
  for (const TListed& entry : entries) urls.push_back(entry.Url);
  EXPECT_EQ(Deleted, urls);
}

TEST_F(PageLinksTest, SaveAndDeleteFromThePreviewDeletesThePreviewedEntry) {
  const std::vector<TListed> entries = {
      {CacheFile("a b.flv", 10), "http://v.example/a b.flv"},
      {CacheFile("a+b.flv", 1500), "http://v.example/a+b%20.flv"},
      {CacheFile("a%2Bb.flv", 10), "http://v.example/a b%20.flv"},
  };
  Program.List(entries);
  const std::string target = SaveAs("saved.flv");
  Click(EntryLink(1, "prv://"));
  Click(LinkHref(Program.ReadPage("View.htm"), "sad://"));
  RunCopy();
  EXPECT_EQ(TProgramFolder::Read(target), TProgramFolder::Read(Gb18030ToUtf8(entries[1].Path)));
  EXPECT_EQ(Deleted, std::vector<std::string>{entries[1].Url});
}

// Another browser's entry: its links name it by the argument the list gave
// it; preview and save work from a copy of its body in the copy folder;
// deleting removes its files, and only while that browser is closed.
TEST_F(PageLinksTest, OtherBrowsersEntryIsPreviewedSavedAndDeletedThroughItsCopy) {
  const fs::path copies = Program.Folder / "copies";
  fs::create_directories(copies);
  Browsers.SetCopyFolder([&] { return copies.string(); });
  const std::string own = CacheFile("own.flv", 10);
  const std::string body = BrowserCacheFile("http://v.example/a/clip.mp4?t=1", "video/mp4", 3000, 2500);
  const std::string other = BrowserCacheFile("http://v.example/b.flv", "video/x-flv", 20, 20);
  ListBrowserEntries({{own, "http://v.example/own.flv"}});
  const std::string preview = EntryLink(1, "prv://");

  Click(preview);
  const std::string view = Program.ReadPage("View.htm");
  EXPECT_EQ(LinkHref(view, "prv://", view.find("<a name=\"Now\"")), preview);
  const fs::path copy = copies / std::to_string(Browsers.Listed()[0].Serial) / "clip.mp4";
  EXPECT_EQ(TProgramFolder::Read(copy), TProgramFolder::Read(body).substr(0, 2500));
  // The page plays the copy, with the media player that web video needs.
  EXPECT_NE(view.find("<param NAME=\"url\" value=\"" + Utf8ToGb18030(copy.string()) + "\">"), std::string::npos);
  EXPECT_EQ(LinkHref(view, "sad://"), "sad://" + CommandLinkArgument(Browsers.Listed()[0].Token) + "+/END/");

  const std::string target = SaveAs("saved.mp4");
  Click(EntryLink(1, "sav://"));
  EXPECT_EQ(Window.ProposedName, "clip.mp4");
  RunCopy();
  EXPECT_EQ(TProgramFolder::Read(target), TProgramFolder::Read(body).substr(0, 2500));

  // While the browser runs nothing at all is deleted, the URL cache's
  // entries neither.
  fs::create_symlink("host-4242", BrowserLock);
  for (const std::string& link : {EntryLink(1, "del://"), LinkHref(Program.ListText(), "dal://")}) {
    Window.Log.clear();
    Click(link);
    EXPECT_EQ(LogFrom(ProcessingPage()),
              (std::vector<std::string>{ProcessingPage(), "Message 请先关闭Chromium浏览器。", "RefreshList"}));
  }
  EXPECT_TRUE(fs::exists(body));
  EXPECT_TRUE(Deleted.empty());

  fs::remove(BrowserLock);
  Window.Log.clear();
  Click(EntryLink(1, "del://"));
  EXPECT_FALSE(fs::exists(body));
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(Deleted.empty());
  EXPECT_EQ(Window.Log.front(), "Ask 删除前询问: 确认要删除clip.mp4吗?");
}

TEST_F(PageActionsTest, SaveAndDeleteOfAnotherBrowsersEntryRemovesItsFilesOnceSaved) {
  Browsers.SetCopyFolder([&] { return Program.Folder.string(); });
  const std::string body = BrowserCacheFile("http://v.example/clip.flv", "video/x-flv", 1500, 1500);
  const std::string bytes = TProgramFolder::Read(body);
  ListBrowserEntries({{CacheFile("own.flv", 10), "http://v.example/own.flv"}});
  const std::string token = Browsers.Listed()[0].Token;
  const std::string target = SaveAs("saved.flv");
  Actions.SaveAndDelete(token);
  EXPECT_EQ(Window.ProposedName, "clip.flv");
  RunCopy();
  EXPECT_EQ(TProgramFolder::Read(target), bytes);
  EXPECT_FALSE(fs::exists(body));
  EXPECT_TRUE(Deleted.empty());
  EXPECT_EQ(LogFrom("Beep"), (std::vector<std::string>{"Beep", kSaved, ProcessingPage(), "RefreshList"}));

  // A body that cannot be copied out: the user is told, nothing is saved.
  BrowserCache.clear();
  BrowserCacheFile("http://v.example/short.flv", "video/x-flv", 10, 20);
  ListBrowserEntries({});
  SaveAs("short.flv");
  EXPECT_THROW(Actions.Save(Browsers.Listed()[0].Token), TError);
  EXPECT_FALSE(fs::exists(Program.Folder / "saved" / "short.flv"));
}

TEST_F(PageActionsTest, PlainSaveShowsProgressAndEndsWithBeepTitleAndOneStepBack) {
  // Blanks, "+", Chinese, characters GBK lacks, an ampersand and quotes in
  // both names.
  const std::string source = CacheFile("视频 jörg 😀 a+b & \"c\".flv", 1500);
  const std::string target = SaveAs("我的 Straße ñ 😀+1 & \"x\".flv");
  Program.List({{source, "http://v.example/a.flv"}});

  Actions.Save(source);
  EXPECT_EQ(Window.ProposedName, "视频 jörg 😀 a+b & \"c\".flv");
  EXPECT_EQ(Window.Filter, "*.flv|*.flv|任意文件|*.*");
  EXPECT_EQ(Window.DefaultExt, ".flv");
  EXPECT_EQ(Window.FilterIndex, 0);
  RunCopy();

  EXPECT_EQ(Window.Log, (std::vector<std::string>{ProcessingPage(), "SaveDialog 视频 jörg 😀 a+b & \"c\".flv", "GoBack",
                                                  "Range 0..1500", "Title 正在保存", "Position 1024",
                                                  "Position 1500", "Beep", kSaved, "GoBack"}));
  EXPECT_EQ(TProgramFolder::Read(target), TProgramFolder::Read(Gb18030ToUtf8(source)));
  EXPECT_TRUE(Deleted.empty());
  // The notice stood at the saved file's entry.
  EXPECT_NE(Program.ReadPage("Copying.htm").find("<a name=\"Now\">\r\n<br><span class=\"STYLE3\">"),
            std::string::npos);
}

TEST_F(PageActionsTest, CancelledDialogOrTakenNameStartsNoCopy) {
  struct Case {
    bool cancel;
    std::vector<std::string> tail;  // after the processing page and the dialog
  };
  const std::string source = CacheFile("clip.flv", 1500);
  Program.List({{source, "http://v.example/clip.flv"}});
  for (const Case& c : std::initializer_list<Case>{
           {true, {"GoBack"}},
           // The browser stays on the processing page.
           {false, {"Beep", "Message 文件已存在，请更换文件名重新保存！"}},
       }) {
    const std::string target = SaveAs("taken.flv");
    std::ofstream(target) << "mine";
    if (c.cancel) Window.ChosenFile.clear();
    Window.Log.clear();
    Actions.SaveAndDelete(source);
    std::vector<std::string> expected = {ProcessingPage(), "SaveDialog clip.flv"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(Window.Log, expected);
    EXPECT_EQ(TProgramFolder::Read(target), "mine");
    EXPECT_EQ(Program.State.PendingDeleteFile, "");
  }
}

TEST_F(PageActionsTest, SaveAndDeleteDeletesOnlyTheSavedFilesEntry) {
  const std::string source = CacheFile("get_video[1]", 3000);
  Program.List({{source + "x", "http://v.example/longer"},  // a longer path beginning with the saved one
                // A source URL that holds the text of the saved file's save link.
                {CacheFile("a.flv", 10), "http://x/?sav://" + source + "/END/"},
                {CacheFile("b.flv", 10), "http://v.example/b.flv"},
                {source, "http://v.example/get_video?id=1&t=\"2\" 3"},
                {CacheFile("c.flv", 10), "http://v.example/c.flv"}});
  SaveAs("saved.flv");

  Actions.SaveAndDelete(source);
  EXPECT_EQ(Window.ProposedName, "YouTube视频");
  EXPECT_EQ(Window.Filter, "*.flv|*.flv|任意文件|*.*");
  EXPECT_EQ(Window.DefaultExt, ".flv");
  EXPECT_EQ(Program.State.PendingDeleteFile, source);
  RunCopy();

  EXPECT_EQ(Deleted, std::vector<std::string>{"http://v.example/get_video?id=1&t=\"2\" 3"});
  EXPECT_EQ(LogFrom("Beep"), (std::vector<std::string>{"Beep", kSaved, ProcessingPage(), "RefreshList"}));
  EXPECT_EQ(Program.State.PendingDeleteFile, "");
}

TEST_F(PageActionsTest, SaveAndDeleteWhoseFileLeftTheListDeletesNothing) {
  const std::string source = CacheFile("a.flv", 1500);
  Program.List({{source, "http://v.example/a.flv"}});
  SaveAs("saved.flv");
  Actions.SaveAndDelete(source);
  // A rescan for another file type while the copy runs.
  Program.List({{CacheFile("b.swf", 10), "http://v.example/b.swf"}});
  RunCopy();

  EXPECT_TRUE(Deleted.empty());
  EXPECT_EQ(LogFrom("Beep"), (std::vector<std::string>{"Beep", kSaved, "GoBack"}));
  EXPECT_EQ(Program.State.PendingDeleteFile, "");
}

TEST_F(PageActionsTest, DeleteAsksFirstAndDeletesOnYesOnly) {
  struct Case {
    TAnswer answer;
    std::vector<std::string> deleted;
  };
  const std::string url = "http://v.example/dir/clip.flv?a=1&b=\"2\"";
  Program.List({{"/c/a.flv", "http://v.example/a.flv"}, {"/c/clip.flv", url}});
  const std::string list = Program.ListText();
  for (const Case& c : std::initializer_list<Case>{{TAnswer::No, {}}, {TAnswer::Yes, {url}}}) {
    Window.Answer = c.answer;
    Window.Log.clear();
    Deleted.clear();
    Program.State.PendingDeleteFile = "/c/other.flv";
    Actions.Delete(url);
    std::vector<std::string> expected = {"Ask 删除前询问: 确认要删除clip.flv?a=1&b=\"2\"吗?"};
    if (c.answer == TAnswer::Yes) {
      expected.insert(expected.end(), {ProcessingPage(), "RefreshList"});
      // A source URL is on no preview link: the list page unchanged.
      EXPECT_EQ(Program.ReadPage("Copying.htm"), list);
      EXPECT_EQ(Program.State.PendingDeleteFile, "");
    }
    EXPECT_EQ(Window.Log, expected);
    EXPECT_EQ(Deleted, c.deleted);
  }
}

TEST_F(PageActionsTest, DeleteAllDeletesEveryListedEntryInPageOrder) {
  // Source URLs that hold the text of another delete link are only theirs.
  const std::vector<std::string> urls = {"http://v.example/b.flv?x=1&y=2", Gb18030("http://v.example/视频 \"1\".flv"),
                                         "http://x/?del://Cookie%3Avictim/END/", "http://v.example/a.flv\t\x1B "};
  Program.List({{"/c/b.flv", urls[0]}, {"/c/c.flv", urls[1]}, {"/c/d.flv", urls[2]}, {"/c/a.flv", urls[3]}});
  Window.Answer = TAnswer::No;
  Actions.DeleteAll();
  EXPECT_TRUE(Deleted.empty());

  Window.Answer = TAnswer::Yes;
  Window.Log.clear();
  Actions.DeleteAll();
  EXPECT_EQ(Deleted, urls);
  EXPECT_EQ(Window.Log,
            (std::vector<std::string>{"Ask 删除前询问: 确认要删除全部视频吗?", ProcessingPage(), "RefreshList"}));
}

TEST_F(PageActionsTest, FailedCopyTellsTheUserRemovesThePartialTargetAndDeletesNothing) {
  struct Case {
    const char* what;
    std::string source;
    std::string target;
    rlim_t fileSizeLimit;  // bytes a process may write into one file; 0: no limit
    std::string error;
    bool targetKept = false;  // the name stands for something not made by the save
  };
  const std::string good = CacheFile("a.flv", 3000);
  // The copy takes sizes in 32 bits and cannot tell this one from a failure;
  // its start fails with both files open and the target created.
  const std::string unsizeable = CacheFile("4GiB-1.flv", 0);
  fs::resize_file(Gb18030ToUtf8(unsizeable), 0xFFFFFFFFull);  // sparse
  for (const Case& c : std::initializer_list<Case>{
           {"the copy cannot take the size", unsizeable, SaveAs("t0.flv"), 0, "Error File too large"},
           {"the cached file vanished", Vanished("gone.flv"), SaveAs("t1.flv"), 0, "Error No such file or directory"},
           {"the target folder is missing", good, (Program.Folder / "no such folder" / "t2.flv").string(), 0,
            "Error No such file or directory"},
           {"a write fails after the first chunk", good, SaveAs("t3.flv"), 1024, "Error File too large"},
           // Someone else's name: a link to nowhere is no file, yet taken.
           {"the name is taken by a dangling link", good, SaveAs("t5.flv"), 0, "Error File exists", true},
       }) {
    Program.List({{c.source, "http://v.example/a.flv"}});
    Window.ChosenFile = c.target;
    if (c.targetKept) fs::create_symlink("nowhere", c.target);
    Window.Log.clear();
    Actions.SaveAndDelete(c.source);

    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    if (c.fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = before;
      small.rlim_cur = c.fileSizeLimit;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    RunCopy();
    setrlimit(RLIMIT_FSIZE, &before);

    EXPECT_EQ(LogFrom(kFailed), (std::vector<std::string>{kFailed, c.error})) << c.what;
    EXPECT_EQ(fs::exists(fs::symlink_status(c.target)), c.targetKept) << c.what;
    EXPECT_TRUE(Deleted.empty()) << c.what;
    EXPECT_EQ(Program.State.PendingDeleteFile, "") << c.what;
  }

  // The copy is ready for the next save.
  Program.List({{good, "http://v.example/a.flv"}});
  const std::string target = SaveAs("t4.flv");
  Window.Log.clear();
  Actions.Save(good);
  RunCopy();
  EXPECT_EQ(TProgramFolder::Read(target), TProgramFolder::Read(Gb18030ToUtf8(good)));
}

TEST_F(PageActionsTest, SecondSaveWhileACopyRunsIsRefusedAndTheFirstGoesOn) {
  const std::string first = CacheFile("first.flv", 300000);
  const std::string second = CacheFile("second.flv", 10);
  Program.List({{first, "http://v.example/first.flv"}, {second, "http://v.example/second.flv"}});
  const std::string target = SaveAs("first copy.flv");
  Actions.SaveAndDelete(first);

  for (auto save : {&TPageActions::Save, &TPageActions::SaveAndDelete}) {
    Window.Log.clear();
    (Actions.*save)(second);
    EXPECT_EQ(Window.Log, std::vector<std::string>{"Message 正在保存另一个文件，请等它完成后再保存。"});
  }
  EXPECT_EQ(Program.State.PendingDeleteFile, first);
  RunCopy();
  EXPECT_EQ(TProgramFolder::Read(target), TProgramFolder::Read(Gb18030ToUtf8(first)));
  EXPECT_EQ(Deleted, std::vector<std::string>{"http://v.example/first.flv"});
}

TEST_F(PageActionsTest, SourceOf2GiBOrMoreMakesTheBarPulse) {
  const fs::path big = Program.Folder / "big.flv";
  std::ofstream(big).close();
  fs::resize_file(big, 1ull << 31);  // sparse
  const std::string source = Utf8ToGb18030(big.string());
  Program.List({{source, "http://v.example/big.flv"}});
  SaveAs("big copy.flv");
  Actions.Save(source);
  EXPECT_EQ(Window.Log.back(), "Title 正在保存");  // no range for the bar

  // Progress as the copy reports it, wrapping past 4 GiB: a pulse per MiB.
  Window.Log.clear();
  for (uint32_t transferred : {1024u, 2048u, 1u << 20, (1u << 20) + 1024, 0xFFFFFC00u, 1024u})
    Actions.WVFileCopy1CopyProgress(0, transferred, 0);
  EXPECT_EQ(Window.Log, (std::vector<std::string>{"Pulse", "Pulse", "Pulse", "Pulse"}));
}

}  // namespace
}  // namespace tavikon
