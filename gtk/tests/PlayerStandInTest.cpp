// The stand-in for the preview page's media plug-ins, in a real browser view:
// the preview page that the program writes, shown from the program folder,
// gets media elements that GStreamer plays; other pages keep their objects.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>

#include "PageTestSupport.h"
#include "pages/PreviewPage.h"
#include "gtk/WebKitBrowser.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

// Every media element of the page on show, one line each: tag, size,
// autoplay, volume and the local path it plays; then the count of objects
// left.
constexpr const char* kMediaSummary = R"js(
  Array.from(document.querySelectorAll("video, audio")).map(m =>
      m.tagName.toLowerCase() + " " + m.getAttribute("width") + "x" + m.getAttribute("height") +
      (m.autoplay ? " autoplay" : "") + " volume " + m.volume + " " +
      decodeURIComponent(new URL(m.src).pathname)).join("\n") +
  "\nobjects " + document.querySelectorAll("object").length
)js";

// Whether every media element of the page has read its file's header, that
// is, GStreamer opened and understood it.
constexpr const char* kMediaLoaded = R"js(
  Array.from(document.querySelectorAll("video, audio")).every(m => m.readyState >= 1) ? "yes" :
      Array.from(document.querySelectorAll("video, audio")).map(m => m.error ? m.error.message : "").join()
)js";

class PlayerStandInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    FRoot = fs::temp_directory_path() / ("tavikon-stand-in-" + std::to_string(getpid()));
    FProgram = FRoot / "程序 folder";
    fs::create_directories(FProgram);
    ASSERT_NO_FATAL_FAILURE(MakeMedia());
    FWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    FBrowser = std::make_unique<TWebKitBrowser>(FProgram.string() + "/", FMessages);
    gtk_container_add(GTK_CONTAINER(FWindow), FBrowser->Widget());
    gtk_window_set_default_size(GTK_WINDOW(FWindow), 550, 400);
    gtk_widget_show_all(FWindow);
    g_signal_connect(FBrowser->Widget(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED) ++static_cast<PlayerStandInTest*>(self)->FLoads;
                     }),
                     this);
  }

  void TearDown() override {
    gtk_widget_destroy(FWindow);
    FBrowser.reset();
    fs::remove_all(FRoot);
  }

  // Real media files, made by GStreamer itself: a Sorenson FLV video, an
  // MP3, a WMA, a WMV, an MP4, a WebM and an M4A, in a folder whose name
  // holds what a path may hold.
  void MakeMedia() {
    FMedia = FRoot / "媒体 #1 a+b%20 & 'c'";
    fs::create_directories(FMedia);
    const std::string video = "videotestsrc num-buffers=25 ! video/x-raw,width=320,height=240,framerate=25/1";
    for (const auto& [name, pipeline] : std::initializer_list<std::pair<std::string, std::string>>{
             {"clip ?.flv", video + " ! avenc_flv ! flvmux"},
             {"get_video[1]", video + " ! avenc_flv ! flvmux"},
             {"song.MP3", "audiotestsrc num-buffers=20 ! lamemp3enc"},
             {"song.wma", "audiotestsrc num-buffers=20 ! avenc_wmav2 ! asfmux"},
             {"movie.wmv", video + " ! avenc_wmv2 ! asfmux"},
             {"movie.mp4", video + " ! x264enc ! h264parse ! mp4mux"},
             {"movie.webm", video + " ! vp8enc ! webmmux"},
             {"song.m4a", "audiotestsrc num-buffers=20 ! avenc_aac ! aacparse ! mp4mux"},
         }) {
      const fs::path made = FRoot / "made";
      const std::string command =
          "gst-launch-1.0 -q " + pipeline + " ! filesink location=" + made.string() + " >/dev/null 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      fs::rename(made, FMedia / name);
    }
  }

  // Shows the preview of a media file as the program does: View.htm written
  // into the program folder and opened at its "Now" anchor.
  void ShowPreviewOf(const std::string& name) {
    const std::string path = Utf8ToGb18030((FMedia / name).string());
    const int loads = FLoads;
    ShowPreview(ListedOneFile(FProgram.string(), path, "http://v.example/" + name), *FBrowser, path);
    ASSERT_TRUE(RunUntil([&] { return FLoads > loads; })) << name;
  }

  void Open(const fs::path& page) {
    const int loads = FLoads;
    FBrowser->Navigate(page.string());
    ASSERT_TRUE(RunUntil([&] { return FLoads > loads; })) << page;
  }

  std::string Evaluate(const char* expression) {
    return RunInPage(WEBKIT_WEB_VIEW(FBrowser->Widget()), std::string("return (") + expression + ");");
  }

  fs::path FRoot, FProgram, FMedia;
  TNoMessages FMessages;
  GtkWidget* FWindow = nullptr;
  std::unique_ptr<TWebKitBrowser> FBrowser;
  int FLoads = 0;
};

TEST_F(PlayerStandInTest, PreviewPagePlaysTheFileInAMediaElementWithTheControlsParameters) {
  struct Case {
    std::string name;
    std::string media;  // what stands in for the object, before the path
    int objectsLeft;
  };
  for (const Case& c : std::initializer_list<Case>{
           // The FLV player, whose vcastr_file reads "file:///" + the path.
           {"clip ?.flv", "video 280x210 autoplay volume 1", 0},
           {"get_video[1]", "video 280x210 autoplay volume 1", 0},
           // The Windows Media Player control: AutoStart -1, volume 50.
           {"song.MP3", "audio 260x200 autoplay volume 0.5", 0},
           {"song.wma", "audio 260x200 autoplay volume 0.5", 0},
           {"movie.wmv", "video 260x200 autoplay volume 0.5", 0},
           {"movie.mp4", "video 260x200 autoplay volume 0.5", 0},
           {"movie.webm", "video 260x200 autoplay volume 0.5", 0},
           {"song.m4a", "audio 260x200 autoplay volume 0.5", 0},
       }) {
    ShowPreviewOf(c.name);
    EXPECT_EQ(Evaluate(kMediaSummary),
              c.media + " " + (FMedia / c.name).string() + "\nobjects " + std::to_string(c.objectsLeft))
        << c.name;
    std::string loaded;
    EXPECT_TRUE(RunUntil([&] { return (loaded = Evaluate(kMediaLoaded)) == "yes"; }, std::chrono::seconds(20)))
        << c.name << ": " << loaded;
  }
}

TEST_F(PlayerStandInTest, OnlyTheProgramsOwnPagesGetIt) {
  ShowPreviewOf("clip ?.flv");
  std::ifstream in(FProgram / "View.htm", std::ios::binary);
  const std::string view((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A Flash movie of its own is no FLV player: no media element stands in
  // for it (Ruffle's notice does, as this program folder has no Ruffle).
  ShowPreviewOf("movie.swf");
  EXPECT_EQ(Evaluate(kMediaSummary), "\nobjects 0");

  for (const fs::path& folder : {FRoot / "web", FProgram / "sub"}) {
    fs::create_directories(folder);
    std::ofstream(folder / "View.htm", std::ios::binary) << view;
    Open(folder / "View.htm");
    EXPECT_EQ(Evaluate(kMediaSummary), "\nobjects 1") << folder;
  }
}

}  // namespace
}  // namespace tavikon
