// What a real browser view leaves in the URL cache, against a loopback web
// server: only bodies the browser kept whole are committed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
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
    std::ifstream file(commit.FileUtf8, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    std::lock_guard<std::mutex> lock(FLock);
    FKept[commit.UrlGb18030] = bytes.str();
    return 0;
  }
  std::optional<TCachedEntry> Find(const std::string&) override { return std::nullopt; }
  std::map<std::string, std::string> Kept() {
    std::lock_guard<std::mutex> lock(FLock);
    return FKept;
  }

 private:
  std::mutex FLock;
  std::map<std::string, std::string> FKept;
};

class CaptureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    FScratch = fs::temp_directory_path() / ("tavikon-capture-" + std::to_string(getpid()));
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

}  // namespace
}  // namespace tavikon
