#pragma once
// What the benchmarks of the browser's capture share: the start, the main
// loop run to a condition, the process's peak memory, a median.

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cache/WinInetLibrary.h"

namespace tavikon::bench {

using TClock = std::chrono::steady_clock;

// Starts GTK, prints each line as it comes, and loads the build's URL-cache
// library (false, with a line on standard error, when it cannot).
inline bool StartBrowserBench(int* argc, char*** argv, const char* name, const char* library) {
  gtk_init(argc, argv);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  OverrideWinInetLibraryPath(library);
  if (ProbeWinInet()) return true;
  std::fprintf(stderr, "%s: cannot load %s\n", name, library);
  return false;
}

// The process's peak resident memory so far, in KiB.
inline long PeakKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Runs the main loop until done() holds or the time is up.
inline bool RunUntil(const std::function<bool()>& done, double seconds) {
  auto end = TClock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (TClock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace tavikon::bench
