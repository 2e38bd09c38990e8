// What recording the streams pages play through Media Source Extensions
// costs the browser.
//
//   bench_recording playback PAGE_URL RUNS
//     Loads a page that plays a stream RUNS times without and RUNS times
//     with the recording, alternating, each in a fresh web context. Prints
//     the median time from the navigation to playback (the page sets its
//     title to "playing" once its video is past its first second) on each
//     side and their ratio.
//
//   bench_recording following PAGE_URL RUNS
//     The same, with the recording alone against the recording and the
//     following of the manifest the page plays from (as the program's
//     window has them): what following costs the page's playback. The
//     follow runs in the background and is not waited for; each run says
//     whether one started.
//
//   bench_recording big PAGE_URL
//     Loads a page that appends a large generated stream (it sets its title
//     to "appended" when done), then leaves it, and waits until the
//     recording is committed. Prints the bytes the page appended, the time,
//     and how much the peak memory (VmHWM) of this process grew meanwhile.
//
// The URL cache is the container named by TAVIKON_URLCACHE; the library is
// the build's libwininet.so.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/BrowserBench.h"
#include "cache/WinInetLibrary.h"
#include "capture/RecordingEntry.h"
#include "capture/ScratchFolder.h"
#include "capture/WinInetUrlCache.h"
#include "gtk/ManifestFollows.h"
#include "gtk/StreamRecording.h"
#include "platform/Gb18030.h"
#include "streams/GstStart.h"

using namespace tavikon;
using namespace tavikon::bench;

namespace {

struct TView {
  GtkWidget* Window;
  WebKitWebView* View;

  TView() {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    View = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "website-policies", policies, nullptr));
    g_object_unref(policies);
    g_object_unref(context);
    // A window on the (virtual) screen: players stream only into a page
    // that is visible.
    Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(Window), 640, 400);
    gtk_container_add(GTK_CONTAINER(Window), GTK_WIDGET(View));
    gtk_widget_show_all(Window);
  }
  ~TView() { gtk_widget_destroy(Window); }
  bool TitleIs(const char* title) const { return g_strcmp0(webkit_web_view_get_title(View), title) == 0; }
};

std::string ScratchParent() { return std::string(g_get_user_cache_dir()) + "/tavikon"; }

// What watches the page on one side of a comparison. Following goes with
// the recording only: the recording tells it when the page appends.
struct TSide {
  const char* Name;
  bool Record;
  bool Follow;
};

// The recording and the follows of one run, wired as the window wires them.
struct TWatchers {
  std::unique_ptr<TStreamRecording> Streams;
  // After the recording, so it goes first: it commits on the recording's
  // thread.
  std::unique_ptr<TManifestFollows> Follows;
  bool FollowStarted = false;

  TWatchers(WebKitWebView* view, TScratchFolder& scratch, std::shared_ptr<IUrlCache> cache, const TSide& side) {
    if (side.Record) Streams = std::make_unique<TStreamRecording>(view, scratch, cache);
    if (!side.Follow || !Streams) return;
    Follows = std::make_unique<TManifestFollows>(view, scratch, cache, Streams->Committer(),
                                                 std::make_shared<TServerConnections>());
    Follows->SetOnStatus([this](size_t running, double) { FollowStarted = FollowStarted || running > 0; });
    Streams->SetOnPage([this] { Follows->PagePlays(); }, [this] { Follows->PageEncrypted(); });
    Streams->SetVideoOf([this](const std::string& pageUrl, double seconds) {
      return Follows->VideoOfStream(pageUrl, seconds);
    });
  }
  ~TWatchers() {
    if (Streams) Streams->SetOnPage(nullptr, nullptr);
    if (Streams) Streams->SetVideoOf(nullptr);
  }
};

// Loads the page runs times on each side, alternating, and prints the
// median time from the navigation to playback on each and their ratio.
int ComparePlayback(const std::string& url, int runs, const TSide& off, const TSide& on) {
  std::vector<double> offTimes, onTimes;
  auto cache = std::make_shared<TWinInetUrlCache>();
  for (int run = 0; run < 2 * runs; ++run) {
    const TSide& side = run % 2 == 1 ? on : off;
    TView view;
    TScratchFolder scratch(ScratchParent());
    TWatchers watchers(view.View, scratch, cache, side);
    // Each load is a page of its own (its query names it), so what it
    // keeps meets no recording an earlier run kept: every follow goes as
    // far as its commit, within the clock.
    const std::string page = url + (url.find('?') == std::string::npos ? "?" : "&") + "run=" + std::to_string(run);
    auto start = TClock::now();
    webkit_web_view_load_uri(view.View, page.c_str());
    if (!RunUntil([&] { return view.TitleIs("playing"); }, 120)) {
      std::fprintf(stderr, "bench_recording: the page never played\n");
      return 1;
    }
    double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    (&side == &on ? onTimes : offTimes).push_back(seconds);
    std::printf("run %d: playing after %.3f s %s%s\n", run / 2 + 1, seconds, side.Name,
                !side.Follow ? "" : watchers.FollowStarted ? " (a follow started)" : " (no follow started)");
  }
  double a = Median(offTimes), b = Median(onTimes);
  std::printf("median %s: %.3f s\nmedian %s: %.3f s\nratio: %.2f\n", off.Name, a, on.Name, b, b / a);
  return 0;
}

int Playback(const std::string& url, int runs) {
  return ComparePlayback(url, runs, {"without the recording", false, false}, {"with the recording", true, false});
}

int Following(const std::string& url, int runs) {
  // The program starts GStreamer once, for its first follow's build; here
  // that is before the clock, so no one run bears it.
  std::string error;
  if (!streams::StartGStreamer(error)) {
    std::fprintf(stderr, "bench_recording: %s\n", error.c_str());
    return 1;
  }
  return ComparePlayback(url, runs, {"with the recording alone", true, false},
                         {"with the recording and following", true, true});
}

int Big(const std::string& url) {
  TView view;
  TScratchFolder scratch(ScratchParent());
  auto cache = std::make_shared<TWinInetUrlCache>();
  TStreamRecording recording(view.View, scratch, cache);
  long peakBefore = PeakKiB();
  auto start = TClock::now();
  webkit_web_view_load_uri(view.View, url.c_str());
  if (!RunUntil([&] { return view.TitleIs("appended") || view.TitleIs("failed"); }, 1800) ||
      view.TitleIs("failed")) {
    std::fprintf(stderr, "bench_recording: the page did not append its stream\n");
    return 1;
  }
  double appended = std::chrono::duration<double>(TClock::now() - start).count();
  long peakAppended = PeakKiB();
  // Leaving the page commits the recording.
  bool committed = false;
  auto left = TClock::now();
  struct TBar : IProgressBar {
    void SetRange(int64_t, int64_t) override {}
    void SetPosition(int64_t) override {}
    void Pulse() override {}
  } progress;
  // A refresh stops waiting after a while; the build goes on.
  if (!recording.CommitPageThen(progress, [&] { committed = true; })) committed = true;
  RunUntil([&] { return committed && !recording.Building(); }, 600);
  double built = std::chrono::duration<double>(TClock::now() - left).count();
  std::optional<TCachedEntry> entry = cache->Find(Utf8ToGb18030(RecordingEntryUrl(url, "bench", "mp4")));
  std::printf("stream appended and recorded in %.1f s; built and committed in %.1f s after leaving: %s\n", appended,
              built, entry ? (std::to_string(entry->Size >> 20) + " MiB kept").c_str() : "nothing kept");
  std::printf("peak memory before %.1f MiB, after the appends %.1f MiB (grew by %.1f MiB), after the commit "
              "%.1f MiB\n",
              peakBefore / 1024.0, peakAppended / 1024.0, (peakAppended - peakBefore) / 1024.0, PeakKiB() / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!StartBrowserBench(&argc, &argv, "bench_recording", BENCH_DEFAULT_LIBRARY)) return 1;
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "playback" && argc == 4) return Playback(argv[2], std::max(1, std::atoi(argv[3])));
  if (mode == "following" && argc == 4) return Following(argv[2], std::max(1, std::atoi(argv[3])));
  if (mode == "big" && argc == 3) return Big(argv[2]);
  std::fprintf(stderr, "usage: bench_recording playback|following PAGE_URL RUNS | big PAGE_URL\n");
  return 2;
}
