// Flash through Ruffle in a real browser view: the preview page of a cached
// movie gets the movie under the program's scheme and loads Ruffle; a web page
// gets Ruffle when it has Flash elements, and can read no local file through
// the scheme, not even the movie granted to the preview page before it.
// Ruffle here is a stand-in script that only says it was loaded.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "PageTestSupport.h"
#include "pages/PreviewPage.h"
#include "gtk/WebKitBrowser.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

constexpr char kWorld[] = "tavikon-flash";

class RuffleSchemeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    FRoot = fs::temp_directory_path() / ("tavikon-ruffle-" + std::to_string(getpid()));
    FProgram = FRoot / "程序 folder";
    fs::create_directories(FProgram / "ruffle");
    std::ofstream(FProgram / "ruffle" / "ruffle.js") << "window.ruffleLoads = (window.ruffleLoads || 0) + 1;\n";
    std::ofstream(FProgram / "ruffle" / "core.wasm") << "wasm";
    const fs::path container = FRoot / "缓存 #1" / "Content.IE5";
    fs::create_directories(container / "AB12CD34");
    std::ofstream(container / "index.dat") << "index";
    FMovie = container / "AB12CD34" / "movie [1].swf";
    std::ofstream(FMovie) << "FWS movie bytes";
    std::ofstream(FRoot / "secret.swf") << "FWS secret";
    setenv("TAVIKON_URLCACHE", container.c_str(), 1);

    FWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    FBrowser = std::make_unique<TWebKitBrowser>(FProgram.string() + "/", FMessages);
    gtk_container_add(GTK_CONTAINER(FWindow), FBrowser->Widget());
    gtk_window_set_default_size(GTK_WINDOW(FWindow), 550, 400);
    gtk_widget_show_all(FWindow);
    g_signal_connect(View(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED) ++static_cast<RuffleSchemeTest*>(self)->FLoads;
                     }),
                     this);
  }

  void TearDown() override {
    gtk_widget_destroy(FWindow);
    FBrowser.reset();
    unsetenv("TAVIKON_URLCACHE");
    fs::remove_all(FRoot);
  }

  WebKitWebView* View() const { return WEBKIT_WEB_VIEW(FBrowser->Widget()); }

  // The preview page of the cached movie, as the program writes and shows
  // it; returns the movie's address under the scheme once the page has it.
  std::string ShowMoviePreview() {
    const std::string path = Utf8ToGb18030(FMovie.string());
    const int loads = FLoads;
    ShowPreview(ListedOneFile(FProgram.string(), path, "http://f.example/movie.swf"), *FBrowser, path);
    EXPECT_TRUE(RunUntil([&] { return FLoads > loads; }));
    std::string source;
    EXPECT_TRUE(RunUntil([&] {
      source = Run("const e = document.querySelector('embed'); return e ? e.getAttribute('src') : '';");
      return source.starts_with("tavikon://");
    })) << source;
    return source;
  }

  void ShowWebPage(const std::string& html) {
    const int loads = FLoads;
    webkit_web_view_load_html(View(), html.c_str(), "http://127.0.0.1:9/page.html");
    ASSERT_TRUE(RunUntil([&] { return FLoads > loads; }));
  }

  std::string Run(const std::string& body, const char* world = nullptr) {
    return RunInPage(View(), body, world);
  }

  // What a fetch of the address gives the page: the body, or "error: " and
  // why not.
  std::string Fetch(const std::string& uri) { return Run("return await (await fetch('" + uri + "')).text();"); }
  // What the movie handler answers the Flash script's world for a path.
  std::string AskForMovie(const fs::path& path) {
    return Run("return await window.webkit.messageHandlers.tavikonMovie.postMessage('" + path.string() + "');",
               kWorld);
  }
  bool RuffleLoaded() { return Run("return window.ruffleLoads || 0;") == "1"; }

  fs::path FRoot, FProgram, FMovie;
  TNoMessages FMessages;
  GtkWidget* FWindow = nullptr;
  std::unique_ptr<TWebKitBrowser> FBrowser;
  int FLoads = 0;
};

TEST_F(RuffleSchemeTest, PreviewPageGetsItsCachedMovieAndNothingElse) {
  const std::string movie = ShowMoviePreview();
  EXPECT_TRUE(RunUntil([&] { return RuffleLoaded(); }));
  // The Flash object became an embed element for Ruffle, with the movie kept
  // from the page's script and from navigating the browser.
  EXPECT_EQ(Run("const e = document.querySelector('embed'); return [document.querySelectorAll('object').length, "
                "e.getAttribute('allowScriptAccess'), e.getAttribute('allowNetworking'), e.getAttribute('width')]"
                ".join();"),
            "0,never,internal,280");
  EXPECT_EQ(Fetch(movie), "FWS movie bytes");
  EXPECT_THAT(Fetch("tavikon://movie/00000000000000000000000000000000"), StartsWith("error: "));
  EXPECT_EQ(Run("return (await fetch('tavikon://ruffle/core.wasm')).headers.get('Content-Type');"), "application/wasm");
  // Only files in the cache folders are granted, even to the program's pages.
  EXPECT_THAT(AskForMovie(FRoot / "secret.swf"), StartsWith("error: "));
  EXPECT_THAT(AskForMovie(FRoot / "缓存 #1" / "Content.IE5" / "index.dat"), StartsWith("error: "));
  EXPECT_EQ(AskForMovie(FMovie).substr(0, 16), "tavikon://movie/");
}

TEST_F(RuffleSchemeTest, WebPageGetsRuffleButReadsNoLocalFile) {
  const std::string movie = ShowMoviePreview();
  ShowWebPage("<html><body><p>no movie yet</p></body></html>");
  EXPECT_EQ(Fetch("tavikon://ruffle/ruffle.js").substr(0, 18), "window.ruffleLoads");
  EXPECT_FALSE(RuffleLoaded());
  // The grant was the preview page's: a page shown later cannot use it, nor
  // ask for one, whether from its own script or from the Flash script's world.
  EXPECT_THAT(Fetch(movie), StartsWith("error: "));
  EXPECT_EQ(Run("return typeof (window.webkit && window.webkit.messageHandlers.tavikonMovie);"), "undefined");
  EXPECT_THAT(AskForMovie(FMovie), StartsWith("error: "));
  EXPECT_THAT(Fetch("tavikon://ruffle/../../secret.swf"), StartsWith("error: "));
  EXPECT_THAT(Fetch("tavikon://ruffle/%2E%2E%2F%2E%2E%2Fsecret.swf"), StartsWith("error: "));

  // A Flash element added by the page's script brings Ruffle in.
  Run("const e = document.createElement('embed'); e.src = 'clip.swf'; document.body.appendChild(e);");
  EXPECT_TRUE(RunUntil([&] { return RuffleLoaded(); }));
}

}  // namespace
}  // namespace tavikon
