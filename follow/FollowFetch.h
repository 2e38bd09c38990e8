// Following a page's HLS or DASH manifest: the whole presentation, in its
// best rendition, fetched as the browser would fetch it and built into one
// file. Runs on the GLib main loop of the UI process with libsoup; no GTK,
// no WebKit. The documents are read, and the plan made, by a
// TManifestFollow that runs on a thread of its own, one step at a time, so
// that no manifest, however much it names, holds up the main loop; the
// segments are fetched at most PerHost at a time per server, each with Tries tries, an
// expired one (403 or 410) after one fresh fetch of its playlist; AES-128
// segments are decrypted as they arrive; every segment is written into the
// scratch folder as it arrives, and the file is built from there on a
// worker thread: MPEG-TS alongside the fetch, reading each segment once it
// is whole; fragmented MP4 and WebM once every segment is there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/FetchWatch.h"
#include "capture/ServerConnections.h"
#include "follow/FollowContext.h"
#include "streams/StreamBuild.h"

namespace tavikon::follow {

struct TFollowLimits {
  // The cache's limit: the presentation's size, estimated before the first
  // segment (bandwidth x duration) and counted while fetching, stays below it.
  uint64_t MaxBytes = kFetchBoundWithoutLimit;
  // Requests of this follow at once to one server: as many as a browser
  // opens to a server for a page, all of the program's count when no other
  // fetch wants that server, fewer when others share it.
  unsigned PerHost = TServerConnections::kPerServer;
  unsigned StallSeconds = 30;  // a request that receives nothing this long fails its try
  unsigned Tries = 3;
  // A request whose body, once it flows, brings less than 1 KB a second over
  // this time fails its try.
  unsigned CrawlSeconds = static_cast<unsigned>(kFetchCrawlTime.count());
  // A follow that makes no progress this long (no byte received, no segment
  // finished) ends.
  unsigned IdleSeconds = 300;
  // MaxBytes is what the disk can spare, less than the cache's limit.
  bool ByDisk = false;
  // The program's count of connections per server, shared with its other
  // fetches; without it only PerHost counts.
  std::shared_ptr<TServerConnections> Connections = nullptr;
};

struct TFollowProgress {
  uint64_t BytesDone = 0;
  uint64_t BytesExpected = 0;  // the estimate; 0 when the manifest gives no bandwidth
  double Fraction = 0;         // of the whole work, fetching and building, 0..1
};

struct TFollowResult {
  bool Ok = false;
  std::string Error;     // one line for standard error
  TBuiltStream Stream;   // the built file, in the scratch folder: take it before the follower goes
};

class TManifestFollower {
 public:
  // The manifest as the page loaded it (its final URL, body and type).
  // scratchFolderUtf8 is a folder of the follower's own: made by Start,
  // removed with all it holds by the destructor. `progress` and `done` are
  // called on the main loop, `done` once, never from within Start.
  TManifestFollower(std::string manifestUrl, std::string manifestBody, std::string contentType,
                    TFollowRequestContext context, TCookieLookup cookies, TFollowLimits limits,
                    std::string scratchFolderUtf8, std::function<void(const TFollowProgress&)> progress,
                    std::function<void(TFollowResult)> done);
  // Cancels at once: requests aborted, the build cancelled, the scratch folder removed.
  ~TManifestFollower();
  TManifestFollower(const TManifestFollower&) = delete;
  TManifestFollower& operator=(const TManifestFollower&) = delete;

  void Start();

 private:
  class TRun;
  std::unique_ptr<TRun> FRun;
};

}  // namespace tavikon::follow
