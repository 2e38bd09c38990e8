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

#include "capture/DiskWatch.h"
#include "capture/FetchWatch.h"
#include "capture/ServerConnections.h"
#include "follow/FollowContext.h"
#include "streams/StreamBuild.h"

namespace tavikon::follow {

struct TFollowLimits {
  // What the follow may fill. ByDisk: what the disk could spare when it
  // started (capture/FollowBudget), counted with the file built from what
  // it fetches, which takes as much again; past it the follow stops and
  // keeps what it fetched (StopAndKeep). Otherwise a bound the presentation's
  // size, estimated before the first segment (bandwidth x duration) and
  // counted while fetching, stays below, or the follow fails.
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
  // MaxBytes is what the disk can spare.
  bool ByDisk = false;
  // The program's count of connections per server, shared with its other
  // fetches; without it only PerHost counts.
  std::shared_ptr<TServerConnections> Connections = nullptr;
  // What the disk can spare now, asked every few megabytes as segments
  // arrive (capture/DiskWatch): where it could not hold a chunk and the file
  // built from all fetched, the follow stops and keeps what it fetched, as
  // past a MaxBytes set ByDisk. Other writers fill the disk too.
  TSpareBytes SpareBytes = nullptr;
};

struct TFollowProgress {
  uint64_t BytesDone = 0;
  uint64_t BytesExpected = 0;  // the estimate; 0 when the manifest gives no bandwidth
  double Fraction = 0;         // of the whole work, fetching and building, 0..1
};

struct TFollowResult {
  bool Ok = false;
  std::string Error;     // one line for standard error
  // Ok, but the follow stopped before the end (the disk's bound, StopAndKeep):
  // the file holds the presentation from its start up to there. Why it
  // stopped, one line.
  std::string Stopped;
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
  // Stops fetching and keeps what was fetched: the whole segments from the
  // start, up to the first that is missing in any track, built into the
  // file that `done` is given (Ok, with `why` as Stopped). A follow whose
  // segments are all there builds them all, as it would have; one that has
  // no whole segment yet (or is still reading its manifest) fails with
  // `why`. Safe from the main loop at any time, from within `progress` too;
  // does nothing once the follow ended.
  void StopAndKeep(const std::string& why);

 private:
  class TRun;
  std::unique_ptr<TRun> FRun;
};

}  // namespace tavikon::follow
