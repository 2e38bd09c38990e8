// STAND-IN until the manifest readers and the follower land.
#include <filesystem>

#include "follow/FollowFetch.h"
#include "follow/ManifestFollow.h"

namespace tavikon::follow {

// Matches the path's ending or, failing that, the content type, both case-sensitively. Query and
// fragment are cut off first, so /a.m3u8?token=1 still counts.
bool IsManifestResponse(const std::string& url, const std::string& contentType) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  auto ends = [&](const char* tail) {
    std::string t = tail;
    // The size test comes first because the subtraction would wrap around for a path shorter than
    // the tail.
    return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0;
  };
  return ends(".m3u8") || ends(".mpd") || contentType.find("mpegurl") != std::string::npos ||
         contentType.find("dash+xml") != std::string::npos;
}

TManifestFollower::TManifestFollower(std::string manifestUrl, std::string, std::string, TFollowRequestContext,
                                     TCookieLookup cookies, TFollowLimits, std::string scratchFolderUtf8,
                                     std::function<void(const TFollowProgress&)> progress,
                                     std::function<void(TFollowResult)> done)
    : FUrl(std::move(manifestUrl)), FFolder(std::move(scratchFolderUtf8)), FCookies(std::move(cookies)),
      FProgress(std::move(progress)), FDone(std::move(done)) {}

void TManifestFollower::Start() {
  FCookies(FUrl, [](std::string header) { g_printerr("stand-in cookie: %s\n", header.c_str()); });
  // The timer holds a plain pointer to this object, so the destructor must remove it while it is
  // pending.
  FTimer = g_timeout_add(500, OnTick, this);
}

gboolean TManifestFollower::OnTick(gpointer data) {
  auto* self = static_cast<TManifestFollower*>(data);
  if (++self->FTicks < 6) {
    // A count of 3 reports 3 / 6.0, which is 0.5.
    self->FProgress(TFollowProgress{0, 0, self->FTicks / 6.0});
    return G_SOURCE_CONTINUE;
  }
  // Returning G_SOURCE_REMOVE ends the timer, so its id is cleared first: a destructor run from
  // FDone then leaves it alone. Nothing may touch self after FDone for the same reason.
  self->FTimer = 0;
  self->FDone(TFollowResult{false, "stand-in follower", {}});
  return G_SOURCE_REMOVE;
}

TManifestFollower::~TManifestFollower() {
  if (FTimer) g_source_remove(FTimer);
  std::error_code error;
  // The error_code overload reports a failed removal there instead of throwing out of the
  // destructor.
  std::filesystem::remove_all(FFolder, error);
}

}  // namespace tavikon::follow
