/*
 * Downloads media URLs to scratch files and hands the complete ones to the commit worker. A URL
 * passes the ledger and then the slots before Start creates its download; WebKit's signals and a
 * timer then watch it. The first problem found is noted in the fetch's Failure and the download
 * cancelled, and WebKit's "finished" signal leads either to End with that reason or to Commit,
 * whose reply calls End. End removes the fetch and its file, tells the ledger, and starts the
 * requests that its freed slot lets through.
 */
#include "gtk/MediaFetch.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "capture/CapturePolicy.h"
#include "capture/CommitResponse.h"
#include "capture/HeaderText.h"
#include "capture/StreamPiece.h"
#include "gtk/WebKitResponse.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

// How often the running fetches' progress is looked at.
constexpr guint kWatchInterval = 250;

// Why a fetch is stopped or not kept when its bytes are no video.
constexpr char kStreamPiece[] = "it is a piece of a stream that a page plays, not a video";

// Marks the capture's downloads.
constexpr char kCaptureFetchKey[] = "tavikon-capture-fetch";
// The URI being handed to WebKit right now: WebKit may report the download
// started before it returns it, so before it can be marked.
const std::string* StartingUri = nullptr;

}  // namespace

// Knows a download by its mark, or, while Start is still inside WebKit's call and no mark can be
// set, by its URI being the one handed over.
bool IsCaptureFetch(WebKitDownload* download) {
  if (g_object_get_data(G_OBJECT(download), kCaptureFetchKey) != nullptr) return true;
  if (StartingUri == nullptr) return false;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  return uri != nullptr && *StartingUri == uri;
}

// Owned by FFetches under its own address. That address is also the signals' data and what a
// commit's reply passes to End, which looks it up before using it.
struct TMediaFetch::TFetch {
  TMediaFetch* Owner = nullptr;
  WebKitDownload* Download = nullptr;
  TFetchRequest Request;
  std::string Path;
  TFetchWatch Watch;
  // Set once the fetch has gone wrong: why; "finished" then only ends it.
  std::string Failure;
  // WebKit is done with the download (its file is being committed).
  bool Finished = false;
  // Its first bytes were looked at.
  bool HeadSeen = false;
};

void ReportNotKept(const std::string& urlUtf8, const std::string& reason) {
  // A hostile URL may be 100 KB long; the line stays readable.
  std::string url = urlUtf8.size() > 200 ? urlUtf8.substr(0, 200) + "..." : urlUtf8;
  std::fprintf(stderr, "tavikon: %s not kept in the cache: %s\n", url.c_str(), reason.c_str());
}

// The ledger is built from the member FCache, as the parameter has been moved from by then; FCache
// must stay declared before FLedger.
TMediaFetch::TMediaFetch(WebKitWebView* view, std::shared_ptr<IUrlCache> cache, TCommitWorker& worker,
                         TScratchFolder& scratch, std::shared_ptr<TServerConnections> connections,
                         std::shared_ptr<const TAppendDigests> appended, std::chrono::seconds stall)
    : FView(view),
      FCache(std::move(cache)),
      FWorker(worker),
      FScratch(scratch),
      FStall(stall),
      FAppended(std::move(appended)),
      FLedger(*FCache),
      // Woken from the main loop while the fetches are there.
      FSlots(std::move(connections), [this] {
        for (const TFetchRequest& next : FSlots.Resume()) Start(next);
      }) {}

TMediaFetch::~TMediaFetch() {
  if (FWatchTimer) g_source_remove(FWatchTimer);
  for (auto& [key, fetch] : FFetches) {
    // Disconnected before the cancel, so that the signals it causes do not reach a fetch that is
    // being destroyed.
    g_signal_handlers_disconnect_by_data(fetch->Download, fetch.get());
    // WebKit does not take a cancel of a download it has finished.
    if (!fetch->Finished) webkit_download_cancel(fetch->Download);
    g_object_unref(fetch->Download);
    unlink(fetch->Path.c_str());
  }
}

void TMediaFetch::FetchFor(const THttpResponse& response) { Consider(response.Url, ValidatorsOf(response)); }

void TMediaFetch::FetchSource(const std::string& urlUtf8) {
  if (IsCacheableUrl(urlUtf8)) Consider(urlUtf8, {});
}

void TMediaFetch::PageLeft() {
  // Counted up first for the streams that have not been answered yet: one asked for on page 3
  // finds FPage at 4 when its answer comes without a length, and OnDecideDestination cancels it.
  ++FPage;
  std::vector<TFetch*> leaving;
  for (auto& [key, fetch] : FFetches)
    if (!fetch->Finished && fetch->Failure.empty() && fetch->Watch.EndsWithPage()) leaving.push_back(key);
  // Stopped outside the loop above, so that a fetch ending through its cancel cannot change
  // FFetches while it is being walked.
  for (TFetch* fetch : leaving) Stop(fetch, "it streams without a length and its page was left");
}

void TMediaFetch::Consider(const std::string& urlUtf8, const TValidators& validators) {
  std::string url = CacheUrl(urlUtf8);
  std::string urlGb18030 = Utf8ToGb18030(url);
  // After a Fetch verdict the ledger has to hear how the URL ended: here when there is no folder
  // or no slot, otherwise from End.
  if (FLedger.Consider(urlGb18030, validators, time(nullptr)) != TFetchVerdict::Fetch) return;
  if (!FScratch.Valid()) {
    FLedger.Finished(urlGb18030, false, time(nullptr));
    ReportNotKept(url, "no folder for files in progress");
    return;
  }
  TFetchRequest request{url, urlGb18030, FPage};
  switch (FSlots.Add(request)) {
    case TSlotVerdict::Start:
      Start(request);
      break;
    // The request stays with FSlots and is started when Resume or Ended hands it back.
    case TSlotVerdict::Wait:
      break;
    case TSlotVerdict::Refused:
      FLedger.Finished(urlGb18030, false, time(nullptr));
      break;
  }
}

void TMediaFetch::Start(const TFetchRequest& request) {
  uint64_t limit = FCache->SizeLimit().value_or(kFetchBoundWithoutLimit);
  auto fetch = std::unique_ptr<TFetch>(new TFetch{this, nullptr, request, FScratch.NewFilePath("media"),
                                                  TFetchWatch(std::chrono::steady_clock::now(), FStall, limit), {}});
  StartingUri = &request.UrlUtf8;
  fetch->Download = webkit_web_view_download_uri(FView, request.UrlUtf8.c_str());
  StartingUri = nullptr;
  // The mark outlives the fetch on the download, so its value may only be compared with null.
  g_object_set_data(G_OBJECT(fetch->Download), kCaptureFetchKey, fetch.get());
  g_signal_connect(fetch->Download, "decide-destination", G_CALLBACK(OnDecideDestination), fetch.get());
  g_signal_connect(fetch->Download, "failed", G_CALLBACK(OnFailed), fetch.get());
  g_signal_connect(fetch->Download, "finished", G_CALLBACK(OnFinished), fetch.get());
  TFetch* key = fetch.get();
  FFetches.emplace(key, std::move(fetch));
  if (!FWatchTimer) FWatchTimer = g_timeout_add(kWatchInterval, OnWatch, this);
}

void TMediaFetch::Stop(TFetch* fetch, const std::string& reason) {
  // The first reason stands, and a finished download is left to its commit. The fetch is not
  // removed here: the cancel brings "finished", and OnFinished calls End.
  if (!fetch->Failure.empty() || fetch->Finished) return;
  fetch->Failure = reason;
  webkit_download_cancel(fetch->Download);
}

gboolean TMediaFetch::OnWatch(gpointer self) {
  auto* media = static_cast<TMediaFetch*>(self);
  if (media->FFetches.empty()) {
    // Cleared so that the next Start sets a new timer and the destructor does not remove a source
    // that is gone.
    media->FWatchTimer = 0;
    return G_SOURCE_REMOVE;
  }
  const TSteadyTime now = std::chrono::steady_clock::now();
  std::vector<std::pair<TFetch*, std::string>> stopping;
  for (auto& [key, fetch] : media->FFetches) {
    if (fetch->Finished || !fetch->Failure.empty()) continue;
    const guint64 received = webkit_download_get_received_data_length(fetch->Download);
    std::string reason = fetch->Watch.Check(received, now);
    if (reason.empty() && !fetch->HeadSeen && received >= kStreamPieceHead) {
      // A segment shows in its first bytes: the rest is not worth fetching.
      fetch->HeadSeen = true;
      // WebKit writes under the destination's name with this added until
      // the download is done.
      if (FileBeginsAsStreamPiece(fetch->Path + ".wkdownload") || FileBeginsAsStreamPiece(fetch->Path))
        reason = kStreamPiece;
    }
    if (!reason.empty()) stopping.emplace_back(key, reason);
  }
  for (auto& [fetch, reason] : stopping) media->Stop(fetch, reason);
  return G_SOURCE_CONTINUE;
}

gboolean TMediaFetch::OnDecideDestination(WebKitDownload* download, gchar*, gpointer data) {
  auto* fetch = static_cast<TFetch*>(data);
  THttpResponse response = HttpResponseOf(webkit_download_get_response(download));
  // Only a 200 carries the whole file; a 206 holds a part and is refused like an error.
  if (response.Status != 200) {
    std::string phrase = ReasonPhrase(response.Status);
    fetch->Failure = "the server answered " + std::to_string(response.Status) + (phrase.empty() ? "" : " " + phrase);
  } else if (DecideCapture("GET", response) == TCaptureWay::Skip) {
    fetch->Failure = "the server forbids storing it";
  } else {
    fetch->Failure = fetch->Watch.Answered(AnnouncedLength(response));
    if (fetch->Failure.empty() && fetch->Watch.EndsWithPage() && fetch->Request.Page != fetch->Owner->FPage)
      fetch->Failure = "it streams without a length and its page was left";
  }
  if (!fetch->Failure.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // WebKit writes the body straight to this file, never into our memory.
  gchar* uri = g_filename_to_uri(fetch->Path.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void TMediaFetch::OnFailed(WebKitDownload*, GError* error, gpointer data) {
  auto* fetch = static_cast<TFetch*>(data);
  // A reason set before a cancel is kept, rather than replaced by WebKit's error for the cancel
  // itself.
  if (fetch->Failure.empty()) fetch->Failure = error && error->message ? error->message : "the download failed";
}

void TMediaFetch::OnFinished(WebKitDownload*, gpointer data) {
  auto* fetch = static_cast<TFetch*>(data);
  TMediaFetch* owner = fetch->Owner;
  // From here on Stop, OnWatch and PageLeft pass the fetch over, and the destructor does not
  // cancel it.
  fetch->Finished = true;
  g_signal_handlers_disconnect_by_data(fetch->Download, fetch);
  if (!fetch->Failure.empty()) {
    owner->End(fetch, false, fetch->Failure);
    return;
  }
  owner->Commit(fetch);
}

void TMediaFetch::Commit(TFetch* fetch) {
  THttpResponse response = HttpResponseOf(webkit_download_get_response(fetch->Download));
  std::string path = fetch->Path;
  // The job works on copies of the response and path and on the shared cache; the fetch itself is
  // left to the reply.
  bool queued = FWorker.Post([this, fetch, cache = FCache, response, path, appended = FAppended]() -> TCommitWorker::TReply {
    TCommitOutcome outcome;
    // Needed besides OnWatch's look at the first bytes: a short segment can be complete before the
    // timer, which fires four times a second, has seen it.
    if (IsStreamPieceFile(path)) {
      outcome.Reason = kStreamPiece;
    } else if (appended && appended->HoldsFile(path)) {
      outcome.Reason = "a page appended it to a stream, which is kept whole";
    } else {
      outcome = CommitResponseToCache(*cache, response, path, time(nullptr), TBodySource::WholeFetch);
    }
    unlink(path.c_str());
    return [this, fetch, outcome] { End(fetch, outcome.Committed, outcome.Reason); };
  }, 0);
  // No reply will come for a job that was not taken, so the fetch ends here and its file goes.
  if (!queued) End(fetch, false, kQueueFull);
}

void TMediaFetch::End(TFetch* fetch, bool committed, const std::string& reason) {
  auto found = FFetches.find(fetch);
  if (found == FFetches.end()) return;
  // Kept alive to the end of this method: reason may refer to the fetch's own Failure, as it does
  // when OnFinished calls.
  std::unique_ptr<TFetch> ended = std::move(found->second);
  FFetches.erase(found);
  g_signal_handlers_disconnect_by_data(ended->Download, ended.get());
  g_object_unref(ended->Download);
  unlink(ended->Path.c_str());
  FLedger.Finished(ended->Request.UrlGb18030, committed, time(nullptr));
  if (!committed) ReportNotKept(ended->Request.UrlUtf8, reason);
  // Done last, when the ended fetch is out of FFetches, since Start adds new ones to it.
  for (const TFetchRequest& next : FSlots.Ended(ended->Request.UrlUtf8)) Start(next);
}

}  // namespace tavikon
