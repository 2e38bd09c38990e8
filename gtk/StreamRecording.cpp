#include "gtk/StreamRecording.h"

#include <cstdio>
#include <cstring>

#include "capture/CapturePolicy.h"
#include "capture/RecordRequest.h"
#include "capture/RecordingEntry.h"
#include "gtk/MediaFetch.h"
#include "gtk/PageScript.h"
#include "gtk/SchemeResponse.h"

namespace tavikon {

// stream-record.js and record-frame.js, compiled in by the build.
extern const char StreamRecordSource[];
extern const char RecordFrameSource[];

namespace {

// The page's world's handler takes the operations where the scheme is
// refused; the program's own world's handler gives each frame its token.
constexpr char kHandler[] = "tavikonRecord";
constexpr char kFrameHandler[] = "tavikonRecordFrame";
constexpr char kFrameWorld[] = "tavikon-record";
// The events by which the page's world's script asks for the token and gets it.
constexpr char kAskEvent[] = "tavikon-record-ask";
constexpr char kTokenEvent[] = "tavikon-record-token";
// Bytes read from a request's body at a time.
constexpr gsize kChunk = 256 * 1024;
// Bytes a page's script lets wait unsent before it gives a stream up.
constexpr unsigned kMaxQueued = 256u << 20;
// How often the bar moves while a refresh waits for a build.
constexpr guint kTickMilliseconds = 100;
// The time the program's end leaves a cancelled build to stop.
constexpr std::chrono::milliseconds kCancelGrace{500};

void Report(const std::string& line) { std::fprintf(stderr, "tavikon: %s\n", line.c_str()); }

// A recording is bounded by what the scratch folder's disk can spare.
TRecordLimits WithDisk(TRecordLimits limits, TScratchFolder& scratch) {
  if (!limits.SpareBytes) limits.SpareBytes = [&scratch] { return scratch.SpareBytes(); };
  return limits;
}

// Answers the page's script: a short text it may read from any origin.
void Answer(WebKitURISchemeRequest* request, TRecordReply reply) {
  const char* text = RecordReplyText(reply);
  GInputStream* body = g_memory_input_stream_new_from_data(text, -1, nullptr);
  FinishSchemeRequest(request, body, static_cast<gint64>(strlen(text)), "text/plain");
  g_object_unref(body);
}

// Each file is one function expression; these call them.
std::string RecordScript() {
  return std::string(StreamRecordSource) + "(" + JsString(std::string(kRecordScheme) + "://page/") + ", " +
         JsString(kHandler) + ", " + JsString(kAskEvent) + ", " + JsString(kTokenEvent) + ", " +
         std::to_string(kMaxQueued) + ");\n";
}

std::string FrameScript() {
  return std::string(RecordFrameSource) + "(" + JsString(kFrameHandler) + ", " + JsString(kAskEvent) + ", " +
         JsString(kTokenEvent) + ");\n";
}

void AddScript(WebKitUserContentManager* manager, const std::string& source, const char* world) {
  const char* const webPages[] = {"http://*/*", "https://*/*", nullptr};
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, webPages, nullptr)
            : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, webPages, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void ReturnText(WebKitScriptMessageReply* reply, JSCValue* value, const std::string& text) {
  JSCValue* answer = text.empty() ? jsc_value_new_null(jsc_value_get_context(value))
                                  : jsc_value_new_string(jsc_value_get_context(value), text.c_str());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
}

}  // namespace

// One append's body on its way from WebKit into the scratch file.
struct TStreamRecording::TBodyRead {
  std::shared_ptr<TStreamRecording*> Owner;
  WebKitURISchemeRequest* Request;
  GInputStream* Body;
  uint64_t Append;
};

TStreamRecording::TStreamRecording(WebKitWebView* view, TScratchFolder& scratch, std::shared_ptr<IUrlCache> cache,
                                   std::shared_ptr<TAppendDigests> digests, TRecordLimits limits)
    : FView(view),
      FCache(std::move(cache)),
      FRecorder(scratch.Path(), WithDisk(limits, scratch), Report, std::move(digests)),
      FReads(g_cancellable_new()) {
  WebKitWebContext* context = webkit_web_view_get_context(view);
  // The context may outlive the recording: its scheme then refuses.
  webkit_web_context_register_uri_scheme(
      context, kRecordScheme, OnSchemeRequest, new std::shared_ptr<TStreamRecording*>(FSelf),
      +[](gpointer data) { delete static_cast<std::shared_ptr<TStreamRecording*>*>(data); });
  // https pages reach only a secure scheme, and every page needs CORS.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kRecordScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kRecordScheme);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kHandler).c_str(),
                   G_CALLBACK(OnMessage), this);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kFrameHandler).c_str(),
                   G_CALLBACK(OnFrameMessage), this);
  // The recording runs in the page's own world: a world of the program's
  // own sees other prototypes than the page's players use. The tokens come
  // from a world of the program's own, which the page cannot reach.
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandler, nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kFrameHandler, kFrameWorld);
  AddScript(manager, FrameScript(), kFrameWorld);
  AddScript(manager, RecordScript(), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
}

TStreamRecording::~TStreamRecording() {
  *FSelf = nullptr;
  FCancel->store(true);
  g_cancellable_cancel(FReads);
  g_object_unref(FReads);
  if (FTick) g_source_remove(FTick);
  g_signal_handlers_disconnect_by_data(FView, this);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(FView);
  g_signal_handlers_disconnect_by_data(manager, this);
  webkit_user_content_manager_unregister_script_message_handler(manager, kHandler);
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager, kFrameHandler, kFrameWorld);
}

void TStreamRecording::OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  TStreamRecording* self = **static_cast<std::shared_ptr<TStreamRecording*>*>(data);
  if (!self || g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0)
    return Answer(request, TRecordReply::Refused);
  TRecordOp op = RecordOpOf(RecordUriFields(webkit_uri_scheme_request_get_uri(request)));
  self->Place(op);
  if (op.Kind == TRecordOpKind::Append) return self->Append(request, op);
  TRecordReply reply = self->FRecorder.Apply(op);
  self->Build(self->FRecorder.TakeEnded());
  self->Noticed(op, reply);
  Answer(request, reply);
}

void TStreamRecording::Append(WebKitURISchemeRequest* request, const TRecordOp& op) {
  TRecordReply reply = TRecordReply::Refused;
  std::optional<uint64_t> append = FRecorder.BeginAppend(op, reply);
  Build(FRecorder.TakeEnded());
  if (!append) return Answer(request, reply);
  Noticed(op, TRecordReply::Ok);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) return Answer(request, FRecorder.EndAppend(*append));
  auto* read = new TBodyRead{FSelf, WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), body, *append};
  g_input_stream_read_bytes_async(body, kChunk, G_PRIORITY_DEFAULT, FReads, OnChunk, read);
}

void TStreamRecording::OnChunk(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TBodyRead> read(static_cast<TBodyRead*>(data));
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
  TStreamRecording* owner = *read->Owner;
  if (!owner) {
    if (error) g_error_free(error);
  } else {
    TStreamRecorder& recorder = owner->FRecorder;
    gsize size = 0;
    const void* chunk = bytes ? g_bytes_get_data(bytes, &size) : nullptr;
    if (error == nullptr && size > 0 && recorder.Write(read->Append, chunk, size)) {
      g_bytes_unref(bytes);
      g_input_stream_read_bytes_async(read->Body, kChunk, G_PRIORITY_DEFAULT, owner->FReads, OnChunk,
                                      read.get());
      read.release();
      return;
    }
    if (error) g_error_free(error);
    Answer(read->Request, recorder.EndAppend(read->Append));
  }
  if (bytes) g_bytes_unref(bytes);
  g_object_unref(read->Body);
  g_object_unref(read->Request);
}

gboolean TStreamRecording::OnMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer data) {
  auto* self = static_cast<TStreamRecording*>(data);
  ReturnText(reply, value, jsc_value_is_object(value) ? self->MessageOp(value) : "");
  return TRUE;
}

gboolean TStreamRecording::OnFrameMessage(WebKitUserContentManager*, JSCValue* value,
                                          WebKitScriptMessageReply* reply, gpointer data) {
  // A frame's document asks for its token, saying where it lies: only the
  // program's own script in that frame can.
  auto* self = static_cast<TStreamRecording*>(data);
  std::optional<std::string> token;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    const std::string frameUrl = text ? text : "";
    g_free(text);
    if (IsCacheableUrl(frameUrl)) token = self->FRecorder.Grant(frameUrl);
  }
  ReturnText(reply, value, token.value_or(""));
  return TRUE;
}

void TStreamRecording::Place(TRecordOp& op) const {
  if (op.Kind != TRecordOpKind::AddBuffer && op.Kind != TRecordOpKind::Note) return;
  const char* uri = webkit_web_view_get_uri(FView);
  const char* title = webkit_web_view_get_title(FView);
  TRecordPlace place = RecordPlaceOf(FRecorder.FrameOf(op.Token), uri ? uri : "", title ? title : "");
  op.PageUrl = std::move(place.PageUrl);
  op.Title = std::move(place.Title);
}

std::string TStreamRecording::MessageOp(JSCValue* value) {
  TRecordFields fields;
  for (const char* name : {"token", "op", "s", "b", "n", "to", "seq", "type", "d"})
    fields[name] = StringProperty(value, name);
  for (auto it = fields.begin(); it != fields.end();) it = it->second.empty() ? fields.erase(it) : std::next(it);
  TRecordOp op = RecordOpOf(fields);
  Place(op);
  auto key = std::make_tuple(op.Token, op.Stream, op.Buffer);
  const bool piece = fields["op"] == "data";
  if (op.Kind != TRecordOpKind::Append && !piece) {
    TRecordReply reply = FRecorder.Apply(op);
    Build(FRecorder.TakeEnded());
    Noticed(op, reply);
    return RecordReplyText(reply);
  }
  if (op.Kind == TRecordOpKind::Append) {
    TRecordReply reply = TRecordReply::Refused;
    std::optional<uint64_t> append = FRecorder.BeginAppend(op, reply);
    Build(FRecorder.TakeEnded());
    if (!append) return RecordReplyText(reply);
    Noticed(op, TRecordReply::Ok);
    FMessageAppends[key] = {*append, op.Size};
  }
  auto open = FMessageAppends.find(key);
  if (open == FMessageAppends.end()) return RecordReplyText(TRecordReply::Refused);
  auto& [append, remaining] = open->second;
  std::string text = StringProperty(value, "data");
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  const bool written = size <= remaining && FRecorder.Write(append, bytes, size);
  g_free(bytes);
  remaining -= written ? size : 0;
  if (written && remaining > 0) return "more";
  TRecordReply reply = FRecorder.EndAppend(append);
  FMessageAppends.erase(open);
  return RecordReplyText(reply);
}

void TStreamRecording::Noticed(const TRecordOp& op, TRecordReply reply) {
  if (reply == TRecordReply::Refused) return;
  if (op.Kind == TRecordOpKind::Append && FOnAppended) FOnAppended();
  if (op.Kind == TRecordOpKind::Encrypted && FOnEncrypted) FOnEncrypted();
}

void TStreamRecording::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new page is on show (a link, a reload, the program's own list): the
  // streams of the one before are done.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<TStreamRecording*>(data);
  self->FMessageAppends.clear();
  self->Build(self->FRecorder.LeavePage());
}

void TStreamRecording::Build(std::vector<TFinishedStream> streams) {
  for (TFinishedStream& stream : streams) {
    ++FBuilding;
    if (FVideoOf) stream.Video = FVideoOf(stream.PageUrl, stream.Duration);
    const uint64_t bytes = stream.Bytes;
    const std::string page = stream.PageUrl;
    // The job holds the stream's files, not its bytes: nothing to bound.
    const bool queued = FBuilder.Post(
        [this, cache = FCache, stream = std::move(stream), progress = FProgress,
         cancel = FCancel]() -> TCommitWorker::TReply {
          progress->store(0);
          TRecordingOutcome outcome =
              BuildAndCommitRecording(*cache, stream, [&](double done) { progress->store(done); }, *cancel);
          return [this, outcome, bytes = stream.Bytes, page = stream.PageUrl] {
            if (!outcome.Committed) ReportNotKept(page, "its stream: " + outcome.Reason);
            FRecorder.Released(bytes);
            BuildEnded();
          };
        },
        0);
    if (!queued) {
      ReportNotKept(page, "its stream: the builder's queue is full");
      FRecorder.Released(bytes);
      BuildEnded();
    }
  }
}

void TStreamRecording::BuildEnded() {
  if (FBuilding > 0) --FBuilding;
  if (FBuilding == 0) RunWaiting();
}

void TStreamRecording::RunWaiting() {
  if (FTick) g_source_remove(FTick);
  FTick = 0;
  if (FBar) FBar->SetPosition(0);
  FBar = nullptr;
  std::vector<std::function<void()>> waiting = std::move(FWaiting);
  FWaiting.clear();
  for (auto& then : waiting) then();
}

bool TStreamRecording::CommitPageThen(IProgressBar& bar, std::function<void()> then) {
  FMessageAppends.clear();
  Build(FRecorder.LeavePage());
  if (FBuilding == 0) return false;
  // A second refresh while the first waits: the scan runs once, when the
  // first's wait is over.
  FWaiting.assign(1, std::move(then));
  FBar = &bar;
  bar.SetRange(0, 100);
  if (!FTick) {
    FWaitStart = g_get_monotonic_time();
    FTick = g_timeout_add(kTickMilliseconds, OnWaitTick, this);
  }
  return true;
}

gboolean TStreamRecording::OnWaitTick(gpointer data) {
  auto* self = static_cast<TStreamRecording*>(data);
  const double waited = double(g_get_monotonic_time() - self->FWaitStart) / kRefreshWait;
  if (waited >= 1) {
    self->FTick = 0;
    self->RunWaiting();
    return G_SOURCE_REMOVE;
  }
  // The build's share done; once built, the commit (which may wait on the
  // cache's lock) has no figure to show, and the bar pulses.
  const double built = self->FProgress->load();
  if (self->FBar && built < 1) self->FBar->SetPosition(static_cast<int64_t>(built * 100));
  if (self->FBar && built >= 1) self->FBar->Pulse();
  return G_SOURCE_CONTINUE;
}

void TStreamRecording::Finish(std::chrono::steady_clock::time_point deadline) {
  FMessageAppends.clear();
  Build(FRecorder.LeavePage());
  // A build stops soon after it is cancelled; a commit waiting on the
  // cache's lock that another process holds does not, and is left.
  const auto cancelAt = deadline - kCancelGrace;
  // Held throughout, so the builder's replies run on this thread.
  g_main_context_acquire(nullptr);
  while (FBuilding > 0 && std::chrono::steady_clock::now() < deadline) {
    if (std::chrono::steady_clock::now() >= cancelAt) FCancel->store(true);
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10000);
  }
  g_main_context_release(nullptr);
  FBuilder.EndBy(deadline);
}

}  // namespace tavikon
