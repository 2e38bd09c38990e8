#pragma once
// Media files fetched whole in the background through WebKit's own
// downloads (the view's session: cookies, user agent, certificate checks),
// written to disk by WebKit as they arrive and committed into the URL cache
// when complete, with the response they came with. A player that asks for
// ranges, or stops after a second, still leaves the whole file. No fetch
// runs without end: one that stalls, passes the cache's limit, or streams
// without a length from a page that was left stops, and what it got goes.

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

#include "capture/AppendDigests.h"
#include "capture/FetchLedger.h"
#include "capture/FetchSlots.h"
#include "capture/FetchWatch.h"
#include "capture/HttpResponse.h"
#include "capture/ScratchFolder.h"
#include "capture/UrlCache.h"
#include "gtk/CommitWorker.h"

namespace tavikon {

class TMediaFetch {
 public:
  // A fetch that receives nothing for stall is cancelled. A fetched file
  // that is one of appended (a segment a page fed to a stream, which the
  // stream's recording keeps) is not committed. Each fetch takes a slot of
  // connections, the program's count per server.
  TMediaFetch(WebKitWebView* view, std::shared_ptr<IUrlCache> cache, TCommitWorker& worker, TScratchFolder& scratch,
              std::shared_ptr<TServerConnections> connections, std::shared_ptr<const TAppendDigests> appended = nullptr,
              std::chrono::seconds stall = FetchStallTime());
  // Downloads in flight are cancelled and their files removed.
  ~TMediaFetch();
  TMediaFetch(const TMediaFetch&) = delete;
  TMediaFetch& operator=(const TMediaFetch&) = delete;

  // A media response the browser received (the whole file or a range).
  void FetchFor(const THttpResponse& response);
  // A media source a page names (<embed>, <object>), before any response.
  void FetchSource(const std::string& urlUtf8);
  // The view leaves its page for another: the streams of unknown length
  // asked for on it stop.
  void PageLeft();

 private:
  struct TFetch;
  void Consider(const std::string& urlUtf8, const TValidators& validators);
  void Start(const TFetchRequest& request);
  // Stops a running fetch for this reason; its end comes from WebKit.
  void Stop(TFetch* fetch, const std::string& reason);
  // Ends a fetch: its file goes; a reason is written to standard error.
  void End(TFetch* fetch, bool committed, const std::string& reason);
  void Commit(TFetch* fetch);
  static gboolean OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data);
  static void OnFailed(WebKitDownload* download, GError* error, gpointer data);
  static void OnFinished(WebKitDownload* download, gpointer data);
  // Looks at every running fetch's progress.
  static gboolean OnWatch(gpointer self);

  WebKitWebView* FView;
  std::shared_ptr<IUrlCache> FCache;
  TCommitWorker& FWorker;
  TScratchFolder& FScratch;
  std::chrono::seconds FStall;
  std::shared_ptr<const TAppendDigests> FAppended;
  TFetchLedger FLedger;
  TFetchSlots FSlots;
  std::map<TFetch*, std::unique_ptr<TFetch>> FFetches;
  // Counts the pages the view has shown; a fetch remembers its own.
  unsigned FPage = 0;
  guint FWatchTimer = 0;
};

// Whether a download is one of the capture's fetches, which the program's
// other download handling (the save dialog) must leave alone. True from the
// moment WebKit reports the download started.
bool IsCaptureFetch(WebKitDownload* download);

// The one line on standard error that says what the capture could not keep.
void ReportNotKept(const std::string& urlUtf8, const std::string& reason);
// Why a commit that did not fit the worker's queue was dropped.
inline constexpr char kQueueFull[] = "too much is waiting to be committed already";

}  // namespace tavikon
