// What a real browser view leaves in the URL cache, against loopback web
// servers: only bodies the browser kept whole are committed, and no media
// fetch in the background runs without end.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>

#include "GtkTestSupport.h"
#include "LoopbackServer.h"
#include "gtk/ResourceCapture.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;
using TKind = TLoopbackServer::TKind;

// The URL cache as the test sees it: what was committed, with the bytes of
// each file as it was when committed. Committed from the worker.
class TKeptCache : public IUrlCache {
 public:
  uint32_t Commit(const TCacheCommit& commit) override {
    if (Held.valid()) {
      FWaiting = true;
      Held.wait();
    }
    std::ifstream file(commit.FileUtf8, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::lock_guard<std::mutex> lock(FLock);
    FKept[commit.UrlGb18030] = bytes.str();
    return 0;
  }
  std::optional<TCachedEntry> Find(const std::string&) override { return std::nullopt; }
  std::optional<uint64_t> SizeLimit() override { return Limit; }
  // A commit waits on the cache's lock, as while another process holds it.
  bool Waiting() const { return FWaiting; }
  std::map<std::string, std::string> Kept() {
    std::lock_guard<std::mutex> lock(FLock);
    return FKept;
  }

 private:
  std::mutex FLock;
  std::map<std::string, std::string> FKept;
  std::atomic<bool> FWaiting{false};

 public:
  std::optional<uint64_t> Limit;
  // Set: commits wait until it is.
  std::shared_future<void> Held;
};

class CaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    FScratch = fs::temp_directory_path() / ("tavikon-capture-" + std::to_string(getpid()));
    // A stalled fetch gives up after 2 seconds rather than 30.
    setenv("TAVIKON_TEST_STALL_SECONDS", "2", 1);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    FView = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);
    FWindow = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(FWindow), GTK_WIDGET(FView));
    gtk_widget_show_all(FWindow);
    FCapture = std::make_unique<TResourceCapture>(FView, FScratch.string(), FCache);
  }

  void TearDown() override {
    FCapture.reset();
    gtk_widget_destroy(FWindow);
    fs::remove_all(FScratch);
    unsetenv("TAVIKON_TEST_STALL_SECONDS");
  }

  // Loads a page and waits until its script sets the title to "done".
  void LoadUntilDone(const std::string& url) {
    webkit_web_view_load_uri(FView, url.c_str());
    ASSERT_TRUE(RunUntil([&] {
      const char* title = webkit_web_view_get_title(FView);
      return title && std::string(title) == "done";
    })) << url;
  }
  // Turns the main loop a while, so late loads and commits have come.
  void Settle(int ms = 500) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    RunUntil([&] { return std::chrono::steady_clock::now() > until; });
    FCapture->DrainCommits();
  }
  bool Kept(const std::string& url) { return FCache->Kept().count(Utf8ToGb18030(url)) > 0; }
  // Loads a page of <embed> elements, whose sources the capture fetches.
  void LoadEmbeds(const std::vector<std::string>& sources) {
    std::string page = "<html><body>";
    for (const std::string& source : sources) page += "<embed src=\"" + source + "\">";
    FServer.Serve("/embeds.htm", {"text/html", page + "<script>document.title = 'done';</script></body></html>"});
    LoadUntilDone(FServer.Url("/embeds.htm"));
  }

  fs::path FScratch;
  GtkWidget* FWindow = nullptr;
  WebKitWebView* FView = nullptr;
  std::shared_ptr<TKeptCache> FCache = std::make_shared<TKeptCache>();
  std::unique_ptr<TResourceCapture> FCapture;
  TLoopbackServer FServer;
};

TEST_F(CaptureTest, OnlyBodiesTheBrowserKeptAreCommitted) {
  // The browser keeps no body of fetch and XHR answers; with no length
  // announced (compressed, chunked) nothing else tells them from a body.
  const std::string json = "{\"items\": [1, 2, 3], \"text\": \"" + std::string(300, 'j') + "\"}";
  FServer.Serve("/data.json", {"application/json", Gzip(json), TKind::Chunked, {{"Content-Encoding", "gzip"}}});
  FServer.Serve("/xhr.json", {"application/json", json, TKind::Chunked});
  FServer.Serve("/style.css", {"text/css", "body { color: red; }", TKind::Chunked});
  FServer.Serve("/page.htm", {"text/html",
                              "<html><head><link rel=stylesheet href=style.css></head><body><script>"
                              "fetch('data.json').then(r => r.json()).then(() => new Promise(done => {"
                              "  const x = new XMLHttpRequest(); x.onload = done; x.open('GET', 'xhr.json'); x.send();"
                              "})).then(() => { document.title = 'done'; });"
                              "</script></body></html>"});
  LoadUntilDone(FServer.Url("/page.htm"));
  ASSERT_TRUE(RunUntil([&] {
    FCapture->DrainCommits();
    return Kept(FServer.Url("/style.css")) && Kept(FServer.Url("/page.htm"));
  }));
  Settle();
  EXPECT_EQ(FCache->Kept()[Utf8ToGb18030(FServer.Url("/style.css"))], "body { color: red; }");
  EXPECT_EQ(FServer.Requests("/data.json"), 1);
  EXPECT_EQ(FServer.Requests("/xhr.json"), 1);
  EXPECT_FALSE(Kept(FServer.Url("/data.json")));
  EXPECT_FALSE(Kept(FServer.Url("/xhr.json")));
}

TEST_F(CaptureTest, AStalledHostHoldsOneFetchSlotAndGivesUp) {
  TLoopbackServer other("127.0.0.2");
  std::vector<std::string> sources;
  for (const char* stalled : {"/1.flv", "/2.flv", "/3.flv", "/4.flv"}) {
    FServer.Serve(stalled, {"video/x-flv", "", TKind::Stall});
    sources.push_back(stalled + 1);
  }
  const std::string video = "FLV\x01" + std::string(50000, 'v');
  other.Serve("/5.flv", {"video/x-flv", video});
  sources.push_back(other.Url("/5.flv"));
  testing::internal::CaptureStderr();
  LoadEmbeds(sources);
  // The other host's video is kept while the first is still stalled.
  ASSERT_TRUE(RunUntil([&] {
    FCapture->DrainCommits();
    return Kept(other.Url("/5.flv"));
  }));
  EXPECT_EQ(FCache->Kept()[Utf8ToGb18030(other.Url("/5.flv"))], video);
  EXPECT_EQ(FServer.Requests("/2.flv"), 0);
  // The stalled fetch gives up, and the next of its host has its turn.
  bool next = RunUntil([&] { return FServer.Requests("/2.flv") == 1; });
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(next);
  EXPECT_NE(errors.find("1.flv not kept in the cache: nothing came for 2 seconds"), std::string::npos) << errors;
}

TEST_F(CaptureTest, AStreamWithoutLengthStopsWhenItsPageIsLeft) {
  FServer.Serve("/live.flv", {"video/x-flv", "", TKind::Endless});
  FServer.Serve("/next.htm", {"text/html", "<html><body>next</body></html>"});
  testing::internal::CaptureStderr();
  LoadEmbeds({"live.flv"});
  ASSERT_TRUE(RunUntil([&] { return FServer.Requests("/live.flv") == 1; }));
  Settle();
  EXPECT_FALSE(FServer.StreamsClosed());  // a stream goes on while its page is shown
  webkit_web_view_load_uri(FView, FServer.Url("/next.htm").c_str());
  bool closed = RunUntil([&] { return FServer.StreamsClosed(); });
  Settle();
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(closed);
  EXPECT_NE(errors.find("live.flv not kept in the cache: it streams without a length and its page was left"),
            std::string::npos) << errors;
  EXPECT_FALSE(Kept(FServer.Url("/live.flv")));
  EXPECT_TRUE(fs::is_empty(*fs::directory_iterator(FScratch)));  // what it got is gone
}

TEST_F(CaptureTest, AFetchStopsAtTheCachesLimit) {
  FCache->Limit = 100000;
  FServer.Serve("/endless.flv", {"video/x-flv", "", TKind::Endless});
  FServer.Serve("/large.flv", {"video/x-flv", std::string(100001, 'v')});
  FServer.Serve("/fits.flv", {"video/x-flv", std::string(100000, 'v')});
  testing::internal::CaptureStderr();
  LoadEmbeds({"endless.flv", "large.flv", "fits.flv"});
  bool ended = RunUntil([&] {
    FCapture->DrainCommits();
    return FServer.StreamsClosed() && FServer.Requests("/fits.flv") == 1 && Kept(FServer.Url("/fits.flv"));
  });
  Settle();
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ended);
  for (const char* name : {"endless.flv", "large.flv"}) {
    EXPECT_NE(errors.find(std::string(name) + " not kept in the cache: it is larger than the cache's limit of 100000"),
              std::string::npos) << errors;
    EXPECT_FALSE(Kept(FServer.Url(std::string("/") + name)));
  }
}

TEST_F(CaptureTest, PiecesOfStreamsAreNeitherFetchedOnNorKept) {
  auto box = [](const std::string& type, const std::string& payload) {
    const uint32_t size = 8 + payload.size();
    return std::string{char(size >> 24), char(size >> 16), char(size >> 8), char(size)} + type + payload;
  };
  // Served as video/mp4 under ".mp4" names, as sites serve them.
  const std::string init = box("ftyp", "iso5") + box("moov", box("mvhd", "x") + box("mvex", box("trex", "x")));
  FServer.Serve("/init-0.mp4", {"video/mp4", init});
  FServer.Serve("/chunk-1.mp4", {"video/mp4", box("styp", "msdh") + box("moof", std::string(2000, 'm')),
                                 TKind::Endless});
  const std::string video = "FLV\x01" + std::string(5000, 'v');
  FServer.Serve("/video.flv", {"video/x-flv", video});
  testing::internal::CaptureStderr();
  LoadEmbeds({"init-0.mp4", "chunk-1.mp4", "video.flv"});
  // The segment's first bytes stop its fetch; nothing of either is kept.
  bool done = RunUntil([&] {
    FCapture->DrainCommits();
    return FServer.StreamsClosed() && Kept(FServer.Url("/video.flv")) && FServer.Requests("/init-0.mp4") == 1;
  });
  Settle();
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(done) << errors;
  for (const char* name : {"init-0.mp4", "chunk-1.mp4"}) {
    EXPECT_NE(errors.find(std::string(name) + " not kept in the cache: it is a piece of a stream"),
              std::string::npos) << errors;
    EXPECT_FALSE(Kept(FServer.Url(std::string("/") + name)));
  }
}

TEST_F(CaptureTest, TheProgramsEndWaitsNoLongerThanItsDeadlineForACommitOnTheLock) {
  using namespace std::chrono_literals;
  std::promise<void> lockFreed;
  FCache->Held = lockFreed.get_future().share();
  FServer.Serve("/page.htm", {"text/html", "<html><body><script>document.title = 'done';</script></body></html>"});
  LoadUntilDone(FServer.Url("/page.htm"));
  ASSERT_TRUE(RunUntil([&] { return FCache->Waiting(); }));
  const auto start = std::chrono::steady_clock::now();
  FCapture->Finish(200ms);
  FCapture.reset();
  // The commit worker's own wait at its end (half a second) would pass it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 450ms);
  lockFreed.set_value();
}

}  // namespace
}  // namespace tavikon
