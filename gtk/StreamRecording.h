#pragma once
// Keeps the video that pages stream through Media Source Extensions: a
// script in each frame's main world (stream-record.js) sends what the page
// appends to the program's recording scheme, which writes it to the scratch
// folder as it arrives (capture/StreamRecorder); when the page is left or
// its MediaSource closes, each stream is built into one file and committed
// into the URL cache on a worker thread of its own (capture/RecordingEntry),
// under the address of the frame that played it (record-frame.js).

#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "capture/ScratchFolder.h"
#include "capture/StreamRecorder.h"
#include "capture/UrlCache.h"
#include "gtk/CommitWorker.h"
#include "platform/Shell.h"

namespace tavikon {

class TStreamRecording {
 public:
  // Registers the scheme and the script on the view's own web context.
  // digests, when given, learns what the pages append.
  TStreamRecording(WebKitWebView* view, TScratchFolder& scratch, std::shared_ptr<IUrlCache> cache,
                   std::shared_ptr<TAppendDigests> digests = nullptr, TRecordLimits limits = TRecordLimits());
  // A build still running is cancelled; what is not committed is dropped.
  ~TStreamRecording();
  TStreamRecording(const TStreamRecording&) = delete;
  TStreamRecording& operator=(const TStreamRecording&) = delete;

  // How long a refresh waits for the recordings.
  static constexpr gint64 kRefreshWait = 10 * G_USEC_PER_SEC;

  // The streams of the page on show are built and committed; then runs from
  // the main loop once every build is done, or after kRefreshWait, when a
  // build still running goes on (a later refresh lists it). bar moves
  // meanwhile. False when there is nothing to wait for: then is not called.
  bool CommitPageThen(IProgressBar& bar, std::function<void()> then);
  // Whether a build is still running or waiting.
  bool Building() const { return FBuilding > 0; }
  // The program ends: the page's streams are built and committed until the
  // deadline; what is not done by then is dropped, and nothing waits past
  // it (not even a commit that waits on the cache's lock).
  void Finish(std::chrono::steady_clock::time_point deadline);

  // Told when a SourceBuffer of the page on show receives an append, and
  // when the page meets encryption.
  void SetOnPage(std::function<void()> appended, std::function<void()> encrypted) {
    FOnAppended = std::move(appended);
    FOnEncrypted = std::move(encrypted);
  }
  // Says which video a stream filed under pageUrl whose MediaSource said it
  // lasts seconds (0: never said) is of, when it is handed over to be built
  // (capture/RecordedVideo); without it every stream is the page's stream.
  void SetVideoOf(std::function<std::string(const std::string& pageUrl, double seconds)> videoOf) {
    FVideoOf = std::move(videoOf);
  }
  // The thread recordings are committed from.
  TCommitWorker& Committer() { return FBuilder; }

 private:
  struct TBodyRead;
  static void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer self);
  static gboolean OnMessage(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer self);
  static gboolean OnFrameMessage(WebKitUserContentManager* manager, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void OnChunk(GObject* stream, GAsyncResult* result, gpointer read);
  static gboolean OnWaitTick(gpointer self);

  // Fills in where the op's stream is filed, from what WebKit knows.
  void Place(TRecordOp& op) const;
  void Append(WebKitURISchemeRequest* request, const TRecordOp& op);
  std::string MessageOp(JSCValue* value);
  // Tells the page's appends and encryption on.
  void Noticed(const TRecordOp& op, TRecordReply reply);
  // Hands streams to the builder.
  void Build(std::vector<TFinishedStream> streams);
  void BuildEnded();
  void RunWaiting();

  WebKitWebView* FView;
  // Shared with the builder's jobs, which may outlive the recording at exit.
  std::shared_ptr<IUrlCache> FCache;
  TStreamRecorder FRecorder;
  // Cleared when the recording goes, so requests and reads that outlive it
  // do nothing.
  std::shared_ptr<TStreamRecording*> FSelf = std::make_shared<TStreamRecording*>(this);
  GCancellable* FReads;
  // Appends that come as script messages, in pieces: by token, stream and
  // buffer, the append and the bytes still to come.
  std::map<std::tuple<std::string, uint32_t, uint32_t>, std::pair<uint64_t, uint64_t>> FMessageAppends;
  // Builds handed over and not yet done; the progress of the running one.
  size_t FBuilding = 0;
  std::shared_ptr<std::atomic<double>> FProgress = std::make_shared<std::atomic<double>>(0);
  std::shared_ptr<std::atomic<bool>> FCancel = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::function<void()>> FWaiting;
  IProgressBar* FBar = nullptr;
  guint FTick = 0;
  gint64 FWaitStart = 0;
  std::function<void()> FOnAppended, FOnEncrypted;
  std::function<std::string(const std::string&, double)> FVideoOf;
  // Last, so it goes first: its running build still finds everything above.
  TCommitWorker FBuilder;
};

}  // namespace tavikon
