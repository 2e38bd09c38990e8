// What keeping the browser's loads in the URL cache costs the browser.
//
//   bench_capture pages PAGE_URL RUNS
//     Loads the page (say one with 200 small parts) RUNS times without and
//     RUNS times with the capture, alternating, each time in a fresh web
//     context so nothing comes from WebKit's caches. Prints the median time
//     to the end of the load on each side and their ratio, and how long
//     after the load the last part was committed.
//
//   bench_capture video PAGE_URL VIDEO_URL
//     Loads a page that names a large video (an <embed>), and waits until
//     the cache holds the whole video. Prints the time, the video's size and
//     how much the peak memory (VmHWM) of this process grew meanwhile.
//
// The URL cache is the container named by TAVIKON_URLCACHE; the library is
// the build's libwininet.so.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BrowserBench.h"
#include "cache/WinInetLibrary.h"
#include "capture/WinInetUrlCache.h"
#include "gtk/ResourceCapture.h"
#include "platform/Gb18030.h"

using namespace tavikon;
using namespace tavikon::bench;

namespace {

// The number of entries the container holds.
int CachedEntries() {
  if (!WinInetFound()) return 0;
  const TWinInetFunctions& library = WinInet();
  std::vector<char> buffer(1 << 16);
  DWORD size = static_cast<DWORD>(buffer.size());
  auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
  HANDLE find = library.FindFirstUrlCacheEntryExA(nullptr, 0, 0, 0, info, &size, nullptr, nullptr, nullptr);
  if (!find) return 0;
  int count = 1;
  for (;;) {
    size = static_cast<DWORD>(buffer.size());
    if (!library.FindNextUrlCacheEntryExA(find, info, &size, nullptr, nullptr, nullptr)) break;
    ++count;
  }
  library.FindCloseUrlCache(find);
  return count;
}

struct TView {
  GtkWidget* Window;
  WebKitWebView* View;
  bool Finished = false;

  TView() {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    View = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);
    Window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(Window), GTK_WIDGET(View));
    gtk_widget_show_all(Window);
    g_signal_connect(View, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED) static_cast<TView*>(self)->Finished = true;
                     }),
                     this);
  }
  ~TView() { gtk_widget_destroy(Window); }
};

std::string ScratchParent() { return std::string(g_get_user_cache_dir()) + "/tavikon"; }

int Pages(const std::string& url, int runs) {
  std::vector<double> without, with, committed;
  for (int run = 0; run < 2 * runs; ++run) {
    bool capture = run % 2 == 1;
    TView view;
    std::unique_ptr<TResourceCapture> keeper;
    if (capture) {
      // An empty container each time, so the entries count the commits.
      const char* container = g_getenv("TAVIKON_URLCACHE");
      std::filesystem::remove_all(container);
      std::filesystem::create_directories(container);
      keeper = std::make_unique<TResourceCapture>(view.View, ScratchParent());
    }
    auto start = TClock::now();
    webkit_web_view_load_uri(view.View, url.c_str());
    if (!RunUntil([&] { return view.Finished; }, 120)) {
      std::fprintf(stderr, "bench_capture: the page did not load\n");
      return 1;
    }
    double loaded = std::chrono::duration<double>(TClock::now() - start).count();
    (capture ? with : without).push_back(loaded);
    if (capture) {
      // Every part is committed once the entries stop growing for a while.
      int last = -1;
      auto steady = TClock::now();
      RunUntil([&] {
        int now = CachedEntries();
        if (now != last) {
          last = now;
          steady = TClock::now();
        }
        return TClock::now() - steady > std::chrono::milliseconds(1000);
      }, 60);
      keeper->DrainCommits();
      committed.push_back(std::chrono::duration<double>(steady - start).count() - loaded);
      std::printf("run %d: loaded in %.3f s with the capture, %d entries committed\n", run / 2 + 1, loaded, last);
    } else {
      std::printf("run %d: loaded in %.3f s without the capture\n", run / 2 + 1, loaded);
    }
  }
  double a = Median(without), b = Median(with);
  std::printf("median load without the capture: %.3f s\nmedian load with the capture:    %.3f s\nratio: %.2f\n", a, b,
              b / a);
  std::printf("median time from the end of the load to the last commit: %.3f s\n", Median(committed));
  return 0;
}

int Video(const std::string& pageUrl, const std::string& videoUrl) {
  TView view;
  TResourceCapture keeper(view.View, ScratchParent());
  TWinInetUrlCache cache;
  long peakBefore = PeakKiB();
  auto start = TClock::now();
  webkit_web_view_load_uri(view.View, pageUrl.c_str());
  std::optional<TCachedEntry> entry;
  bool whole = RunUntil([&] {
    static auto lastCheck = TClock::now();
    if (TClock::now() - lastCheck < std::chrono::milliseconds(250)) return false;
    lastCheck = TClock::now();
    entry = cache.Find(Utf8ToGb18030(videoUrl));
    return entry.has_value();
  }, 1800);
  double seconds = std::chrono::duration<double>(TClock::now() - start).count();
  if (!whole) {
    std::fprintf(stderr, "bench_capture: the video was not committed\n");
    return 1;
  }
  long peakAfter = PeakKiB();
  std::printf("video of %.1f MiB committed in %.1f s (%.1f MiB/s)\n", entry->Size / 1048576.0, seconds,
              entry->Size / 1048576.0 / seconds);
  std::printf("peak memory before %.1f MiB, after %.1f MiB: grew by %.1f MiB\n", peakBefore / 1024.0,
              peakAfter / 1024.0, (peakAfter - peakBefore) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!StartBrowserBench(&argc, &argv, "bench_capture", BENCH_DEFAULT_LIBRARY)) return 1;
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "pages" && argc == 4) return Pages(argv[2], std::max(1, std::atoi(argv[3])));
  if (mode == "video" && argc == 4) return Video(argv[2], argv[3]);
  std::fprintf(stderr, "usage: bench_capture pages PAGE_URL RUNS | video PAGE_URL VIDEO_URL\n");
  return 2;
}
