#pragma once
// What the scan benchmarks share: a browser and title that do nothing, and
// the figures of a series of runs.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/Browser.h"
#include "platform/Shell.h"

namespace tavikon {

class TNoBrowser : public IBrowser {
 public:
  void Navigate(const std::string&) override {}
  void GoBack() override {}
  int Height() const override { return 301; }
};

class TNoTitle : public ITitle {
 public:
  void SetTitle(const std::string&) override {}
};

inline double Milliseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The command line both take.
struct TOptions {
  std::string Container;
  std::string Library = BENCH_DEFAULT_LIBRARY;
  int Runs = 11;
};

// CONTAINER [--library PATH] [--runs N]
inline bool ParseOptions(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--library" && i + 1 < argc) {
      options.Library = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      options.Runs = std::max(1, atoi(argv[++i]));
    } else if (options.Container.empty() && arg.rfind("--", 0) != 0) {
      options.Container = arg;
    } else {
      return false;
    }
  }
  return !options.Container.empty();
}

}  // namespace tavikon
