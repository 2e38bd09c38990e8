// Times the whole scan (enumerate the cache, filter, build the list page and
// write Check.htm) over one container with the real URL-cache library, the
// way the program runs it, with a browser and title that do nothing.
//
//   bench_scan CONTAINER [--library PATH] [--runs N]
//
// Reports the median time of a scan and the peak resident memory of the
// process; the targets are 100 ms and 64 MiB.

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cache/IECache.h"
#include "cache/ListScan.h"
#include "platform/Gb18030.h"
#include "bench/scan/ScanBench.h"

namespace tavikon {
namespace {

// Walks the whole cache once, as the scan does, and counts the entries.
size_t CountEntries(TIECache& cache) {
  size_t entries = 0;
  if (cache.FindFirst(0) == 0)
    do ++entries;
    while (cache.FindNext() == 0);
  return entries;
}

int Run(const TOptions& options) {
  setenv("TAVIKON_URLCACHE", std::filesystem::absolute(options.Container).c_str(), 1);
  OverrideWinInetLibraryPath(options.Library);
  if (!ProbeWinInet()) {
    fprintf(stderr, "bench_scan: cannot load the URL-cache library %s\n", options.Library.c_str());
    return 1;
  }

  // The main window's enumerator and filter as the program starts.
  TIECache cache;
  cache.SetSearchPattern(spUrl);
  TFilterSettings filter;
  TNoBrowser browser;
  TNoTitle title;
  char folderPattern[] = "/tmp/bench_scan.XXXXXX";
  const std::string folder = mkdtemp(folderPattern);
  TSharedState state;
  state.AppPath = Utf8ToGb18030(folder) + "/";
  TScanContext context{cache, filter, browser, title, state};

  std::vector<double> times;
  for (int run = 0; run < options.Runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    RefreshList(context);
    times.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  // Enumerating alone, twice: what the walk costs of a scan.
  size_t entries = 0;
  double walkMs[2];
  for (double& ms : walkMs) {
    const auto start = std::chrono::steady_clock::now();
    entries = CountEntries(cache);
    ms = Milliseconds(std::chrono::steady_clock::now() - start);
  }

  const uintmax_t pageBytes = std::filesystem::file_size(folder + "/Check.htm");
  const size_t listed = (state.ListPageText.size() - 35) / 38;
  std::filesystem::remove_all(folder);

  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  const double peakMiB = usage.ru_maxrss / 1024.0;
  const double median = Median(times);
  printf("container       %s\n", options.Container.c_str());
  printf("entries         %zu (a walk alone: %.1f ms, %.1f ms)\n", entries, walkMs[0], walkMs[1]);
  printf("listed          %zu (Check.htm %ju bytes, %zu lines)\n", listed, pageBytes,
         state.ListPageText.size());
  // The first scan of a process also pays for fresh memory, as the
  // program's first scan at start-up does.
  printf("first scan      %.1f ms\n", times.front());
  printf("scan            median %.1f ms, min %.1f ms, max %.1f ms over %d runs (target <= 100 ms)\n",
         median, *std::min_element(times.begin(), times.end()),
         *std::max_element(times.begin(), times.end()), options.Runs);
  printf("peak RSS        %.1f MiB (target <= 64 MiB)\n", peakMiB);
  return median <= 100 && peakMiB <= 64 ? 0 : 2;
}

}  // namespace
}  // namespace tavikon

int main(int argc, char** argv) {
  tavikon::TOptions options;
  if (!tavikon::ParseOptions(argc, argv, options)) {
    fprintf(stderr, "usage: bench_scan CONTAINER [--library PATH] [--runs N]\n");
    return 64;
  }
  return tavikon::Run(options);
}
