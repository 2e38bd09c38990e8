#pragma once
// The whole video of a page that plays from an HLS or DASH manifest, in its
// best rendition, fetched in the background and kept as the page's
// recording (capture/FollowedRecording) in place of what the page's appends
// recorded. The view's loads show which manifests a page loads, by fetch
// and XHR too; a script of the program's own reports media elements that
// take one as their source; the stream recording tells when a page appends
// and when it meets encryption (capture/PageManifests decides). Each
// manifest is followed by a TManifestFollower, which goes on when its page
// is left, with the browser's cookies for each request's URL, its
// User-Agent and the frame that loaded it as Referer. A manifest that a
// frame of another site loaded is that frame's video: filed under the
// frame's address. Manifests are fetched again a few at a time, so one
// that trickles holds up no other; a few follows run at once and the rest
// wait their turn (capture/FollowQueue); every request keeps to the
// program's count of connections per server. The list page shows those
// that run or wait, and stops one on the user's word.

#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/FollowList.h"
#include "capture/FollowQueue.h"
#include "capture/PageManifests.h"
#include "capture/RecordedVideo.h"
#include "capture/ScratchFolder.h"
#include "capture/ServerConnections.h"
#include "capture/UrlCache.h"
#include "follow/FollowFetch.h"
#include "follow/FollowRequests.h"
#include "gtk/CommitWorker.h"

namespace tavikon {

class TManifestFollows : public IFollowList {
 public:
  // Follows lie in private folders under scratch; finished videos are
  // committed into cache from committer's thread (the one recordings are
  // committed from, so the two never cross). Every request takes a slot of
  // connections, the program's count per server.
  TManifestFollows(WebKitWebView* view, TScratchFolder& scratch, std::shared_ptr<IUrlCache> cache,
                   TCommitWorker& committer, std::shared_ptr<TServerConnections> connections);
  // As EndAll, without a word.
  ~TManifestFollows() override;
  TManifestFollows(const TManifestFollows&) = delete;
  TManifestFollows& operator=(const TManifestFollows&) = delete;

  // A SourceBuffer of the page on show received an append.
  void PagePlays();
  // The page on show uses Encrypted Media Extensions: nothing of it is
  // followed, and a follow of it that runs stops.
  void PageEncrypted();
  // Told how many follows run and how far they are (0 to 1) as they move,
  // and (0, 0) once none runs.
  void SetOnStatus(std::function<void(size_t running, double done)> status) { FOnStatus = std::move(status); }
  // The program ends: every follow, running or waiting, stops at once and
  // what it fetched goes, one line each on standard error.
  void EndAll();
  // Which video a stream appended at pageUrl is of, from the manifests
  // followed there (TStreamTies).
  std::string VideoOfStream(const std::string& pageUrl, double seconds) const {
    return FTies.VideoOf(pageUrl, seconds);
  }
  // The follows that run or wait, each under its title as its video would
  // be filed.
  std::vector<TFollowSummary> FollowSummaries() const override;
  // The user stops a follow from the list: it goes as one that failed,
  // with a line on standard error and no notice.
  bool StopFollow(uint64_t id) override;

 private:
  struct TFollow;
  struct TAsk;
  // What a follow that waits for its turn starts with.
  struct TWaiting {
    std::string Body;
    std::string ContentType;
    follow::TFollowRequestContext Context;
  };
  static void OnLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, gpointer self);
  static void OnLoadFinished(WebKitWebResource* resource, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void OnTitle(WebKitWebView* view, GParamSpec*, gpointer self);
  static void OnMediaSource(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean OnReap(gpointer self);
  static gboolean OnRelease(gpointer self);

  // Takes the manifests the page plays from, to be fetched again.
  void Next();
  // Fetches the manifests taken, as many at once as may.
  void Ask();
  void Consider(TAsk* ask, follow::TRequestResult result);
  // Decides on the manifests fetched, each once those its page took before
  // it are decided: a player loads a master playlist before the media
  // playlists it names, and fetched side by side the master's body may
  // come last, when its media playlists would pass for videos of their own.
  void DecideFetched();
  void Start(const TAsk& ask, const std::string& url);
  // Starts a follow whose turn has come.
  void Run(TFollow* follow);
  // The follow runs or waits no more: the next ones in line start.
  void Dequeue(TFollow* follow);
  void Progress(TFollow* follow, double fraction, uint64_t bytesDone);
  void Ended(TFollow* follow, follow::TFollowResult result);
  // The follow is done with; it goes from the main loop, never from within
  // one of its own calls.
  void Drop(TFollow* follow);
  void Stop(TFollow* follow, const std::string& why);
  void Status();
  // The requests made for a manifest of the frame at frameUrl ("" for the
  // page's own).
  follow::TFollowRequestContext RequestContext(const std::string& frameUrl) const;

  WebKitWebView* FView;
  TScratchFolder& FScratch;
  std::shared_ptr<IUrlCache> FCache;
  TCommitWorker& FCommitter;
  TPageManifests FManifests;
  TStreamTies FTies;
  // Ends the wait of the loads whose frame has not said it made them.
  guint FRelease = 0;
  // The page on show.
  std::string FPageUrl;
  std::shared_ptr<TServerConnections> FConnections;
  // The manifests whose bodies are being fetched again (the browser keeps
  // none of the fetch and XHR answers players load manifests with), as the
  // follow fetches: the page's cookies, its User-Agent, the page as Referer;
  // and those taken that wait for their turn.
  std::map<TAsk*, std::unique_ptr<TAsk>> FAsks;
  std::deque<std::unique_ptr<TAsk>> FToAsk;
  // Fetched, waiting to be decided in the order they were taken.
  std::deque<std::shared_ptr<TAsk>> FFetched;
  uint64_t FAskOrder = 0;
  TServerConnections::TClient FAskClient = 0;
  std::map<TFollow*, std::unique_ptr<TFollow>> FFollows;
  TFollowQueue<TFollow*> FQueue;
  std::map<TFollow*, TWaiting> FWaiting;
  std::function<void(size_t, double)> FOnStatus;
  size_t FShownRunning = 0;
  // The id the next follow gets, for the list's stop links.
  uint64_t FNextId = 1;
  guint FReap = 0;
  // Cleared when the follows go, so loads, lookups and replies that
  // outlive them do nothing.
  std::shared_ptr<TManifestFollows*> FSelf = std::make_shared<TManifestFollows*>(this);
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace tavikon
