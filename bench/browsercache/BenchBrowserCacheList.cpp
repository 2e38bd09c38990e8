// Times ListChromiumCache and ListFirefoxCache over caches of COUNT entries
// (2,000 unless given), cloned round-robin from the caches the real browsers
// wrote. Clones keep every byte a listing may read and leave the bodies as
// holes, so thousands of them take little room.
//
//   bench_browser_cache_list [COUNT] [--runs N]
//
// Reports the first listing (files just written, so in the page cache) and
// the median of N more.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browsercache/BrowserCacheEntry.h"
#include "browsercache/ChromiumSimpleCache.h"
#include "browsercache/FirefoxCache2.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;
using browsercache::TBodyPiece;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` to `path` except the stretches in `holes`, which stay holes.
void WriteWithHoles(const std::string& path, const std::string& bytes, const std::vector<TBodyPiece>& holes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  uint64_t at = 0;
  auto put = [&](uint64_t end) {
    if (end > at && pwrite(fd, bytes.data() + at, end - at, static_cast<off_t>(at)) < 0) perror(path.c_str());
  };
  for (const TBodyPiece& hole : holes) {
    put(hole.FileOffset);
    at = std::max(at, hole.FileOffset + hole.Length);
  }
  put(bytes.size());
  if (ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) perror(path.c_str());
  close(fd);
}

// An entry's files and the stretches of them that hold its body.
struct TSourceFile {
  std::string Suffix;
  std::string Bytes;
  std::vector<TBodyPiece> Body;
};

std::vector<std::vector<TSourceFile>> ChromiumSources(const std::string& folder) {
  std::vector<std::vector<TSourceFile>> sources;
  for (const TBrowserCacheEntry& entry : ListChromiumCache(folder)) {
    browsercache::TReadOnlyFile streams, sparse;
    streams.Open(entry.Files.front());
    const bool hasSparse = entry.Files.back().ends_with("_s") && sparse.Open(entry.Files.back());
    const auto read = browsercache::ReadChromiumEntry(streams, hasSparse ? &sparse : nullptr);
    std::vector<TSourceFile> files;
    files.push_back({"_0", ReadAll(entry.Files.front()), read->Sparse ? std::vector<TBodyPiece>{} : read->Pieces});
    if (hasSparse) files.push_back({"_s", ReadAll(entry.Files.back()), read->Sparse ? read->Pieces : std::vector<TBodyPiece>{}});
    sources.push_back(files);
  }
  return sources;
}

std::vector<TSourceFile> FirefoxSources(const std::string& folder) {
  std::vector<TSourceFile> sources;
  for (const TBrowserCacheEntry& entry : ListFirefoxCache(folder))
    sources.push_back({"", ReadAll(entry.Files.front()), {{0, entry.BodySize, std::nullopt}}});
  return sources;
}

std::string Hex(size_t value, size_t digits, const char* alphabet) {
  std::string text(digits, '0');
  for (size_t i = digits; i-- > 0; value >>= 4) text[i] = alphabet[value & 15];
  return text;
}

double CpuMilliseconds() {
  timespec now {};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Wall-clock and processor time: on a busy machine the first says more
// about the other processes than about the listing.
template <typename List>
void Time(const char* what, List list, size_t expected, int runs) {
  std::vector<double> wall, cpu;
  size_t listed = 0;
  for (int run = 0; run <= runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuMilliseconds();
    listed = list().size();
    cpu.push_back(CpuMilliseconds() - cpuStart);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("%-8s %5zu of %5zu entries listed: first %6.1f ms (processor %6.1f ms)", what, listed, expected,
              wall.front(), cpu.front());
  wall.erase(wall.begin());
  cpu.erase(cpu.begin());
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf(", median of %d %6.1f ms (processor %6.1f ms)\n", runs, wall[wall.size() / 2], cpu[cpu.size() / 2]);
}

}  // namespace
}  // namespace tavikon

int main(int argc, char** argv) {
  using namespace tavikon;
  size_t count = 2000;
  int runs = 9;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else count = std::strtoul(argv[i], nullptr, 10);
  }
  std::string pattern = (fs::temp_directory_path() / "bench-browsercache-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  const fs::path chromium = root / "Cache_Data", firefox = root / "cache2";
  fs::create_directories(chromium);
  fs::create_directories(firefox / "entries");

  const auto chromiumSources = ChromiumSources(std::string(BENCH_BROWSER_CACHES) + "/chromium");
  const auto firefoxSources = FirefoxSources(std::string(BENCH_BROWSER_CACHES) + "/firefox");
  for (size_t i = 0; i < count; ++i) {
    for (const TSourceFile& file : chromiumSources[i % chromiumSources.size()])
      WriteWithHoles(chromium / (Hex(i, 16, "0123456789abcdef") + file.Suffix), file.Bytes, file.Body);
    const TSourceFile& file = firefoxSources[i % firefoxSources.size()];
    WriteWithHoles(firefox / "entries" / Hex(i, 40, "0123456789ABCDEF"), file.Bytes, file.Body);
  }

  Time("Chromium", [&] { return ListChromiumCache(chromium); }, count, runs);
  Time("Firefox", [&] { return ListFirefoxCache(firefox); }, count, runs);
  fs::remove_all(root);
  return 0;
}
