#pragma once
// Keeps what the browser loads in the URL cache, as Internet Explorer did:
// every GET response it completes (documents and their parts, in every
// frame) is committed with its body; media, and bodies too large to take
// from WebKit's memory, are fetched whole in the background instead
// (MediaFetch); so are the <embed> and <object> sources a page names, which
// WebKit never loads itself. A failed or cancelled load leaves nothing.
// Pages that play from an HLS or DASH manifest get their whole video
// (ManifestFollows).

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>

#include "capture/ScratchFolder.h"
#include "capture/WinInetUrlCache.h"
#include "gtk/CommitWorker.h"
#include "gtk/ManifestFollows.h"
#include "gtk/MediaFetch.h"
#include "gtk/StreamRecording.h"

namespace tavikon {

class TResourceCapture {
 public:
  // Watches the view's loads until destroyed and commits into cache (the
  // URL-cache library unless given). Bodies on their way into the cache lie
  // in a private folder under scratchParentUtf8.
  TResourceCapture(WebKitWebView* view, const std::string& scratchParentUtf8,
                   std::shared_ptr<IUrlCache> cache = std::make_shared<TWinInetUrlCache>());
  ~TResourceCapture();
  TResourceCapture(const TResourceCapture&) = delete;
  TResourceCapture& operator=(const TResourceCapture&) = delete;

  // Commits a file the browser saved elsewhere (a download the user asked
  // for) with its response, in the background; the file stays.
  void KeepFile(const THttpResponse& response, const std::string& pathUtf8);

  // Waits until every body handed over so far is committed (tests, bench).
  void DrainCommits() { FWorker.Drain(); }

  // The streams pages play through Media Source Extensions.
  TStreamRecording& Streams() { return FStreams; }
  // The whole videos of the manifests pages play from.
  TManifestFollows& Follows() { return FFollows; }

  // The program ends: the follows stop at once, what they fetched going;
  // the streams of the page on show are kept if they can be within `most`,
  // and nothing here waits longer than that in all (a commit that waits on
  // the cache's lock included).
  void Finish(std::chrono::milliseconds most);

 private:
  struct TLoad;
  static void OnLoadStarted(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request,
                            gpointer self);
  static void OnResponse(WebKitWebResource* resource, GParamSpec*, gpointer load);
  static void OnFailed(WebKitWebResource* resource, GError* error, gpointer load);
  static void OnFinished(WebKitWebResource* resource, gpointer load);
  static void OnData(GObject* resource, GAsyncResult* result, gpointer load);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void OnEmbedSources(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer self);
  // Hands a whole body to the worker, which writes and commits it.
  void CommitBody(const THttpResponse& response, GBytes* body);

  WebKitWebView* FView;
  // Shared with the worker's jobs, which may outlive the capture at exit.
  std::shared_ptr<IUrlCache> FCache;
  TScratchFolder FScratch;
  // What pages appended to their streams: such segments are no entries.
  std::shared_ptr<TAppendDigests> FAppended = std::make_shared<TAppendDigests>();
  // Cleared when the capture goes, so loads that outlive it do nothing.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  // The program's count of connections per server, which the background
  // fetches and the follows keep to together.
  std::shared_ptr<TServerConnections> FConnections = std::make_shared<TServerConnections>();
  TMediaFetch FMedia;
  TStreamRecording FStreams;
  TManifestFollows FFollows;
  // Last, so it goes first: its running job still finds everything above.
  TCommitWorker FWorker;
};

}  // namespace tavikon
