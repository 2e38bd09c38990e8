// Times DecodeUrl, which runs for every navigation of the browser, over an
// address made of "%u" escapes only (Chinese, a letter GBK lacks and ASCII
// in turn), as a web page's long link could be.
//
//   bench_decode_url [--bytes N] [--runs N]
//
// Reports the median time of one decoding; the target is 50 ms for 1 MB.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "pages/DecodeUrl.h"

int main(int argc, char** argv) {
  size_t bytes = 1 << 20;
  int runs = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--bytes") bytes = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else return std::fprintf(stderr, "usage: bench_decode_url [--bytes N] [--runs N]\n"), 2;
  }
  constexpr std::string_view kEscapes[] = {"%u4E2D", "%u00F6", "%u0041"};
  std::string url;
  url.reserve(bytes + 6);
  for (size_t i = 0; url.size() + 6 <= bytes; ++i) url += kEscapes[i % 3];

  std::vector<double> times;
  size_t decodedSize = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    decodedSize = tavikon::DecodeUrl(url).size();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("DecodeUrl of %zu bytes of %%u escapes (%zu bytes decoded): median %.1f ms of %d runs"
              " (target 50 ms for 1 MB)\n",
              url.size(), decodedSize, times[times.size() / 2], runs);
  return 0;
}
