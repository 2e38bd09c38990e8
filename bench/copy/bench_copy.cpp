// Copies one large file with the chunked copy, from Start to OnFinish under a
// running main loop with a progress handler, and with cp, several times each;
// prints the median speeds, their ratio and the peak memory.
//
//   bench_copy [MiB=256] [runs=5] [folder=$TMPDIR or /tmp]

#include <glib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "copy/FileCopy.h"
#include "platform/Gb18030.h"

// Measures the chunked copy and cp in turn on the same source file and compares their median
// speeds. Each round starts cp as a child process, then runs the chunked copy in this process
// under a GLib main loop that its finish or error handler stops. Both remove the target after the
// clock is read, so the next copy starts without one. Failures travel as exceptions to main, which
// cleans up the folder and returns 1.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

void WriteSource(const std::string& path, uint64_t bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw std::runtime_error("cannot create " + path);
  std::vector<char> block(1 << 20);
  // The fixed seed gives the same bytes in each run of the program, so results can be compared.
  std::mt19937 random(42);
  for (char& c : block) c = static_cast<char>(random());
  for (uint64_t left = bytes; left > 0;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    std::fwrite(block.data(), 1, n, file);
    block[left % block.size()] ^= 1;  // no two blocks alike
    left -= n;
  }
  std::fclose(file);
}

// Takes the strings by value because posix_spawnp wants writable pointers; args points into them
// until the call is over. Returns the exit code, or -1 if the program did not start or was ended
// by a signal.
int Spawn(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double CpSeconds(const std::string& source, const std::string& target) {
  auto start = Clock::now();
  // The time includes starting the cp process and waiting for it to end.
  if (Spawn({"cp", source, target}) != 0) throw std::runtime_error("cp failed");
  double seconds = Seconds(start);
  unlink(target.c_str());
  return seconds;
}

// One copy from Start to OnFinish; the progress handler keeps what a
// progress bar would need.
double ChunkedSeconds(GMainLoop* loop, const std::string& source, const std::string& target, bool check) {
  tavikon::TWVFileCopy copy;
  uint64_t events = 0;
  uint32_t lastTransferred = 0;
  uint8_t lastRate = 0;
  std::string error;
  copy.SetExistingFile(tavikon::Utf8ToGb18030(source));
  copy.SetNewFile(tavikon::Utf8ToGb18030(target));
  copy.OnCopyProgress() = [&](tavikon::TWVFileCopy&, uint32_t, uint32_t transferred, uint8_t rate) {
    ++events;
    lastTransferred = transferred;
    lastRate = rate;
  };
  // g_main_loop_run below returns only after a quit, so both this handler and OnError must ask for
  // one.
  copy.OnFinish() = [&](tavikon::TWVFileCopy&) { g_main_loop_quit(loop); };
  copy.OnError() = [&](tavikon::TWVFileCopy&, const std::string& msg, uint32_t) {
    // The message is kept and thrown after the loop has returned, since an exception should not
    // pass through GLib's C code.
    error = msg;
    g_main_loop_quit(loop);
  };
  auto start = Clock::now();
  copy.Start();
  g_main_loop_run(loop);
  double seconds = Seconds(start);
  if (!error.empty()) throw std::runtime_error("copy failed: " + error);
  // The comparison runs after the time was taken, so it does not slow the figure.
  if (check) {
    if (Spawn({"cmp", "-s", source, target}) != 0) throw std::runtime_error("the copy differs from its source");
    std::printf("  check: %llu progress events, last %u bytes at %u%%, copy equals source\n",
                static_cast<unsigned long long>(events), lastTransferred, lastRate);
  }
  unlink(target.c_str());
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  // An even count averages the two middle values: 1, 2, 3, 4 gives 2.5.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// This is a high-water mark that never falls, so the small copy must be measured before the large
// ones. RUSAGE_SELF leaves out the cp and cmp children.
long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string folderTemplate = std::string(argc > 3 ? argv[3] : g_get_tmp_dir()) + "/bench_copy.XXXXXX";
  // mkdtemp replaces the X characters in place, so the string holds the real folder name
  // afterwards.
  if (!mkdtemp(folderTemplate.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string folder = folderTemplate;
  std::string source = folder + "/source.bin", target = folder + "/target.bin";
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  try {
    uint64_t bytes = mib << 20;
    WriteSource(source, bytes);
    std::printf("bench_copy: %llu MiB, %d runs, in %s\n", static_cast<unsigned long long>(mib), runs, folder.c_str());
    // A small copy first: the peak memory after it against the one after
    // the large copies shows whether memory grows with the size.
    const uint64_t smallMiB = 4;
    std::string small = folder + "/small.bin";
    WriteSource(small, smallMiB << 20);
    ChunkedSeconds(loop, small, target, true);
    unlink(small.c_str());
    long smallRss = PeakRssKiB();

    std::vector<double> chunked, cp;
    for (int run = 0; run < runs; ++run) {
      // The size is given in MiB but speeds are in units of 10^6 bytes: 256 MiB copied in 0.5 s
      // prints as 536.9 MB/s.
      cp.push_back(bytes / 1e6 / CpSeconds(source, target));
      chunked.push_back(bytes / 1e6 / ChunkedSeconds(loop, source, target, run == 0));
      std::printf("  run %d: chunked copy %.1f MB/s, cp %.1f MB/s\n", run + 1, chunked.back(), cp.back());
    }
    double chunkedMedian = Median(chunked), cpMedian = Median(cp);
    std::printf("median: chunked copy %.1f MB/s, cp %.1f MB/s, ratio %.3f\n", chunkedMedian, cpMedian,
                chunkedMedian / cpMedian);
    std::printf("peak RSS: %ld KiB after a %llu MiB copy, %ld KiB after the %llu MiB copies\n", smallRss,
                static_cast<unsigned long long>(smallMiB), PeakRssKiB(), static_cast<unsigned long long>(mib));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_copy: %s\n", e.what());
    unlink(source.c_str());
    unlink(target.c_str());
    rmdir(folder.c_str());
    return 1;
  }
  // The copies have removed their targets, so the source is the last file and rmdir finds the
  // folder empty.
  unlink(source.c_str());
  rmdir(folder.c_str());
  g_main_loop_unref(loop);
  return 0;
}
