// Follows two manifests that name many long URLs in few bytes, on a GLib
// main loop, against a loopback server of its own that answers every request
// with 404 (so each follow ends at its first segments): an MPD of about 8.7 KB
// (one Period of 200,000 s of one-second segments, an 8,100-character
// BaseURL, video and audio) and an HLS media playlist of about 2.6 MB (long
// segment URLs relative to a playlist URL of 8,000 characters). For each it
// prints the growth of the process's peak resident memory (VmHWM, reset
// before each) and the main loop's longest block, measured by a 10 ms timeout
// from before the follower is made (as the window makes it on its main loop).
// Each manifest is followed in a process of its own, so that what the first
// left in the allocator does not hide what the second takes.
//
//   bench_manifests [mpd|hls]

#include <glib.h>
#include <unistd.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "follow/FollowFetch.h"
#include "manifests/tests/support/LargeManifests.h"

namespace {

using TClock = std::chrono::steady_clock;

// A line of /proc/self/status in KiB.
long StatusKib(const char* name) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(name) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return 0;
}

// Sets the peak resident memory back to what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct TGaps {
  TClock::time_point Last = TClock::now();
  TClock::duration Longest{};
};

void Run(const char* name, const std::string& url, const std::string& body, const std::string& work) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  ResetPeak();
  const long before = StatusKib("VmHWM");
  TGaps gaps;
  const guint ticker = g_timeout_add(10, [](gpointer data) -> gboolean {
    auto* gaps = static_cast<TGaps*>(data);
    const TClock::time_point now = TClock::now();
    gaps->Longest = std::max(gaps->Longest, now - gaps->Last);
    gaps->Last = now;
    return G_SOURCE_CONTINUE;
  }, &gaps);
  const TClock::time_point started = TClock::now();
  gaps.Last = started;
  tavikon::follow::TFollowResult result;
  {
    tavikon::follow::TManifestFollower follower(
        url, body, "", {"http://127.0.0.1/bench.htm", "bench_manifests"},
        [](const std::string&, std::function<void(std::string)> reply) { reply(""); }, {}, work,
        nullptr, [&](tavikon::follow::TFollowResult done) {
          result = std::move(done);
          g_main_loop_quit(loop);
        });
    follower.Start();
    g_main_loop_run(loop);
  }
  const double seconds = std::chrono::duration<double>(TClock::now() - started).count();
  g_source_remove(ticker);
  const long after = StatusKib("VmHWM");
  std::printf("%s (%zu bytes): peak memory growth %.1f MiB, longest main loop block %.1f ms, ended in %.2f s: %s\n",
              name, body.size(), static_cast<double>(after - before) / 1024,
              std::chrono::duration<double, std::milli>(gaps.Longest).count() - 10, seconds,
              result.Ok ? "built" : result.Error.substr(0, 100).c_str());
  g_main_loop_unref(loop);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavikon::follow::testing;
  const std::string which = argc > 1 ? argv[1] : "";
  if (which.empty()) {
    for (const char* each : {"mpd", "hls"}) {
      char* child[] = {argv[0], const_cast<char*>(each), nullptr};
      gint status = 0;
      if (!g_spawn_sync(nullptr, child, nullptr, G_SPAWN_CHILD_INHERITS_STDIN, nullptr, nullptr, nullptr, nullptr,
                        &status, nullptr) ||
          !g_spawn_check_wait_status(status, nullptr))
        return 1;
    }
    return 0;
  }
  SoupServer* server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(
      server, nullptr,
      [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
        soup_server_message_set_status(message, 404, nullptr);
      },
      nullptr, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::fprintf(stderr, "tavikon: bench_manifests cannot listen on 127.0.0.1: %s\n", error->message);
    return 1;
  }
  GSList* uris = soup_server_get_uris(server);
  const std::string origin = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  char folder[] = "/tmp/bench-manifests-XXXXXX";
  if (!g_mkdtemp(folder)) return 1;
  if (which == "mpd")
    Run("MPD", origin + "/m.mpd", LargeMpd(LongDirectory(origin, 8100), 200'000), std::string(folder) + "/mpd");
  else
    Run("HLS", LongDirectory(origin, 8000) + "media.m3u8", LargeMediaPlaylist(79'000, "segments/part-", "key"),
        std::string(folder) + "/hls");
  rmdir(folder);  // each follower removed its own folder
  g_object_unref(server);
  return 0;
}
