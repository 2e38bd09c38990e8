// What taking back a killed writer's leftovers costs on a full container:
// the work the first commit of a process does before its own. Run on a copy
// of a container make_full_container filled (it is changed): every 100th
// entry is left as a killed removal leaves it (unsigned, its blocks and slot
// still taken) and stray files an hour old are put in the cache folders;
// then the reclaim runs once within the budget a commit gives it, and once
// more without one, to show what the whole of it would take.

#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Container.h"
#include "IndexFile.h"
#include "Reclaim.h"
#include "Store.h"

using namespace tavikon::urlcache;
namespace fs = std::filesystem;

namespace {

// Cache folder files (all but index.dat), and their count.
size_t CountFiles(const std::string& folder) {
  size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(folder))
    files += item.is_regular_file() && item.path().filename() != "index.dat";
  return files;
}

// The process's own CPU time: unlike the wall time, it does not count
// waiting for a core on a busy machine.
double CpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double Reclaim(const TContainer& container, std::chrono::milliseconds budget) {
  TIndexFile file;
  TIndex index;
  if (file.Open(container.PathUtf8, TAccess::Write) || file.Map(index)) std::exit(1);
  TStore store(index);
  uint32_t before = store.Header()->BlocksInUse;
  size_t filesBefore = CountFiles(container.PathUtf8);
  auto start = std::chrono::steady_clock::now();
  double cpuStart = CpuMilliseconds();
  ReclaimLeftovers(store, index, container, start + budget);
  double cpu = CpuMilliseconds() - cpuStart;
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("  budget %5lld ms: %.1f ms (CPU %.1f ms), %u blocks freed, %zu stray files removed\n",
              (long long)budget.count(), ms, cpu, before - store.Header()->BlocksInUse,
              filesBefore - CountFiles(container.PathUtf8));
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COPY_OF_A_FULL_CONTAINER [STRAY_FILES]\n", argv[0]);
    return 2;
  }
  TContainer container{fs::absolute(argv[1]).lexically_normal().string(), false};
  int strays = argc > 2 ? std::atoi(argv[2]) : 1000;
  {
    TIndexFile file;
    TIndex index;
    if (file.Open(container.PathUtf8, TAccess::Write) || file.Map(index)) {
      std::fprintf(stderr, "cannot open %s/index.dat\n", argv[1]);
      return 1;
    }
    TStore store(index);
    auto entries = store.Entries();
    size_t killed = 0;
    for (size_t i = 0; i < entries.size(); i += 100, ++killed) index.PutU32(entries[i].Record.Offset, 0);
    const auto& folders = store.Header()->Folders;
    timeval old[2] = {{time(nullptr) - 7200, 0}, {time(nullptr) - 7200, 0}};
    for (int i = 0; i < strays && !folders.empty(); ++i) {
      std::string path = container.PathUtf8 + "/" + folders[i % folders.size()].Name + "/stray" + std::to_string(i);
      std::ofstream(path) << "left by a killed commit";
      utimes(path.c_str(), old);
    }
    std::printf("%zu entries, %zu left as a killed removal leaves them, %d stray files\n", entries.size(), killed,
                strays);
  }
  {
    // The index's part alone: it runs whole, whatever the budget.
    TIndexFile file;
    TIndex index;
    if (file.Open(container.PathUtf8, TAccess::Write) || file.Map(index)) return 1;
    TStore store(index);
    uint32_t before = store.Header()->BlocksInUse;
    auto start = std::chrono::steady_clock::now();
    double cpuStart = CpuMilliseconds();
    store.ReclaimUnreachedBlocks();
    std::printf("  blocks alone:     %.1f ms (CPU %.1f ms), %u blocks freed\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                CpuMilliseconds() - cpuStart, before - store.Header()->BlocksInUse);
  }
  Reclaim(container, std::chrono::milliseconds(40));
  Reclaim(container, std::chrono::milliseconds(60000));
  return 0;
}
