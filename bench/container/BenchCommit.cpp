// Times CommitUrlCacheEntryA on a copy of a full container, for one or
// more builds of libwininet.so side by side: each library runs in a child
// process of its own on a fresh copy, so the figures compare like with
// like. Two kinds of commit are timed: new URLs (the cache must make room)
// and URLs already cached (the entry is replaced).

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wininet.h"

namespace fs = std::filesystem;

namespace {

struct TApi {
  decltype(&CommitUrlCacheEntryA) Commit;
  decltype(&FindFirstUrlCacheEntryExA) FindFirst;
  decltype(&FindNextUrlCacheEntryExA) FindNext;
  decltype(&FindCloseUrlCache) FindClose;
  decltype(&GetLastError) LastError;
};

bool Load(const char* library, TApi& api) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "%s\n", dlerror());
    return false;
  }
  api.Commit = reinterpret_cast<decltype(api.Commit)>(dlsym(handle, "CommitUrlCacheEntryA"));
  api.FindFirst = reinterpret_cast<decltype(api.FindFirst)>(dlsym(handle, "FindFirstUrlCacheEntryExA"));
  api.FindNext = reinterpret_cast<decltype(api.FindNext)>(dlsym(handle, "FindNextUrlCacheEntryExA"));
  api.FindClose = reinterpret_cast<decltype(api.FindClose)>(dlsym(handle, "FindCloseUrlCache"));
  api.LastError = reinterpret_cast<decltype(api.LastError)>(dlsym(handle, "GetLastError"));
  return api.Commit && api.FindFirst && api.FindNext && api.FindClose && api.LastError;
}

// Up to count URLs of the container, to commit again.
std::vector<std::string> SomeUrls(const TApi& api, size_t count) {
  std::vector<std::string> urls;
  std::vector<uint64_t> buffer(1 << 15);
  auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
  DWORD size = DWORD(buffer.size() * 8);
  HANDLE handle = api.FindFirst("", 0, 0, 0, info, &size, nullptr, nullptr, nullptr);
  if (!handle) return urls;
  do {
    // Spread over the whole index rather than its first hash table.
    if (urls.size() < count && std::rand() % 50 == 0) urls.push_back(info->lpszSourceUrlName);
    size = DWORD(buffer.size() * 8);
  } while (api.FindNext(handle, info, &size, nullptr, nullptr, nullptr));
  api.FindClose(handle);
  return urls;
}

// The process's own CPU time: unlike the wall time, it does not count
// waiting for a core on a busy machine.
double CpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct TFigures {
  std::vector<double> Times;  // milliseconds
  std::vector<double> CpuTimes;
  int Failures = 0;
  DWORD LastFailure = 0;
};

void Report(const char* what, TFigures figures) {
  auto& t = figures.Times;
  std::sort(t.begin(), t.end());
  if (t.empty()) return;
  std::printf("  %-19s %4zu commits: median %.3f ms (CPU %.3f ms), p90 %.3f ms, max %.1f ms", what, t.size(),
              t[t.size() / 2], Median(figures.CpuTimes), t[t.size() * 9 / 10], t.back());
  if (figures.Failures) std::printf(" (%d failed, error %u)", figures.Failures, figures.LastFailure);
  std::printf("\n");
}

TFigures TimeCommits(const TApi& api, const std::vector<std::string>& urls, const std::string& source) {
  TFigures figures;
  const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 2048\r\n\r\n";
  for (const auto& url : urls) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = CpuMilliseconds();
    BOOL done = api.Commit(url.c_str(), source.c_str(), {}, {}, NORMAL_CACHE_ENTRY, header.data(),
                           DWORD(header.size()), nullptr, nullptr);
    figures.CpuTimes.push_back(CpuMilliseconds() - cpuStart);
    figures.Times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!done) {
      ++figures.Failures;
      figures.LastFailure = api.LastError();
    }
  }
  return figures;
}

int RunOne(const char* library, const fs::path& full, const fs::path& work, int count) {
  TApi api;
  if (!Load(library, api)) return 1;
  fs::path copy = work / "Content.IE5";
  fs::copy(full, copy, fs::copy_options::recursive);
  setenv("TAVIKON_URLCACHE", copy.c_str(), 1);
  std::string source = (work / "body.jpg").string();
  std::ofstream(source, std::ios::binary) << std::string(2048, 'j');

  std::vector<std::string> fresh;
  for (int i = 0; i < count; ++i) fresh.push_back("http://img.example.com/bench/" + std::to_string(i) + ".jpg?v=1");
  std::vector<std::string> again = SomeUrls(api, size_t(count));

  std::printf("%s\n", library);
  Report("new URL", TimeCommits(api, fresh, source));
  Report("URL already cached", TimeCommits(api, again, source));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s FULL_CONTAINER COUNT LIBWININET.SO...\n", argv[0]);
    return 2;
  }
  fs::path full = fs::absolute(argv[1]);
  int count = std::max(1, std::atoi(argv[2]));
  int result = 0;
  for (int i = 3; i < argc; ++i) {
    char pattern[] = "/tmp/bench-commit-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
      int code = RunOne(argv[i], full, pattern, count);
      std::fflush(stdout);
      _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    fs::remove_all(pattern);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result = 1;
  }
  return result;
}
