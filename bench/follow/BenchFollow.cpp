// Follows one manifest on a loopback server as the program would (no cookie,
// the system's TLS rules) and prints the time from start to the built file,
// the file's size and duration, and how far the process's memory grew while
// it ran.
//
//   bench_follow MANIFEST_URL WORK_FOLDER

#include <glib.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "follow/FollowFetch.h"

namespace {

// The process's resident memory in KiB.
long ResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavikon::follow;
  if (argc != 4) {
    std::fprintf(stderr, "usage: bench_follow MANIFEST_URL MANIFEST_FILE WORK_FOLDER\n");
    return 2;
  }
  std::string url = argv[1];
  std::string body = ReadWhole(argv[2]);
  std::string work = argv[3];
  // GStreamer starts before the clock does: the program starts it once per
  // run, and a fresh plugin registry (this benchmark's own cache folder)
  // takes seconds to build.
  gst_init(nullptr, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  long baseline = ResidentKib(), peak = baseline;
  guint sampler = g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        long& most = *static_cast<long*>(data);
        most = std::max(most, ResidentKib());
        return G_SOURCE_CONTINUE;
      },
      &peak);
  TFollowResult result;
  double fetched = 0;
  auto started = std::chrono::steady_clock::now();
  TManifestFollower follower(
      url, body, "application/vnd.apple.mpegurl", {"http://127.0.0.1/bench.htm", "bench_follow"},
      [](const std::string&, std::function<void(std::string)> reply) { reply(""); }, TFollowLimits{},
      work + "/follow",
      [&](const TFollowProgress& progress) {
        if (progress.Fraction >= 0.9 && fetched == 0)
          fetched = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      },
      [&](TFollowResult done) {
        result = std::move(done);
        g_main_loop_quit(loop);
      });
  follower.Start();
  g_main_loop_run(loop);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  peak = std::max(peak, ResidentKib());
  g_source_remove(sampler);
  if (!result.Ok) {
    std::fprintf(stderr, "the follow failed: %s\n", result.Error.c_str());
    return 1;
  }
  std::ifstream file(result.Stream.File, std::ios::binary | std::ios::ate);
  std::printf("follow and build: %.2f s (fetched in %.2f s), %.1f MiB file of %.1f s media, memory growth %.1f MiB\n", seconds, fetched,
              static_cast<double>(file.tellg()) / 1048576, result.Stream.DurationSeconds,
              static_cast<double>(peak - baseline) / 1024);
  g_main_loop_unref(loop);
  return 0;
}
