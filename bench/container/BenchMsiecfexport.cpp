// Times msiecfexport reading a container: several runs, output thrown
// away, the median reported.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Starts the exporter as a child process once per sample and takes the median of the wall times,
// so process start and exit count as well as the reading. One sample that fails to start, is
// killed or exits with a nonzero code ends the program without a median.
extern char** environ;

namespace {

// One run; the wall time in milliseconds, or a negative number on failure.
double TimeOneRun(const std::string& indexPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = "msiecfexport";
  std::vector<char*> argv = {program.data(), const_cast<char*>(indexPath.c_str()), nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  // posix_spawnp searches PATH and returns an error number; on an error there is no child to wait
  // for.
  int spawned = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s INDEX.DAT [RUNS]\n", argv[0]);
    return 2;
  }
  // Text that is not a number reads as 0 and is raised to 1, so the median has at least one value.
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  std::vector<double> times;
  TimeOneRun(argv[1]);  // warms the page cache, not counted
  for (int i = 0; i < runs; ++i) {
    double ms = TimeOneRun(argv[1]);
    if (ms < 0) {
      std::fprintf(stderr, "msiecfexport failed on %s\n", argv[1]);
      return 1;
    }
    times.push_back(ms);
    std::printf("run %d: %.1f ms\n", i + 1, ms);
  }
  std::sort(times.begin(), times.end());
  // With an even count this is the upper of the two middle values: index 2 of 4 runs.
  std::printf("msiecfexport median of %d runs: %.1f ms\n", runs, times[times.size() / 2]);
  return 0;
}
