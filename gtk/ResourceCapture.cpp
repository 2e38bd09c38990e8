/*
 * Follows the cacheable loads of a web view from start to end and brings what they delivered into
 * the URL cache. A TLoad hangs on each such resource and decides once, from the first response it
 * sees: media go to their own fetch at once, while an ordinary body is read back from WebKit after
 * the load has finished. Bodies then pass through a scratch file and are committed by jobs on the
 * worker, which hold copies of all they need and no pointer to the capture. Handlers of a load may
 * run after the capture has gone, so they check the shared flag before they use their owner.
 */
#include "gtk/ResourceCapture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "capture/CapturePolicy.h"
#include "capture/CommitResponse.h"
#include "gtk/WebKitResponse.h"

namespace tavikon {

// embed-sources.js, compiled in by the build.
extern const char EmbedSourcesSource[];

namespace {

// The script world of the capture's own script: pages cannot post to its
// message handler, nor see the script.
constexpr const char* kScriptWorld = "tavikon-capture";
// The resource owns its TLoad under this key. Nothing looks the load up by it; the signal handlers
// are given the pointer directly.
constexpr const char* kLoadKey = "tavikon-capture-load";
// When a page names 300 sources in one message, the first 256 are fetched and the rest passed
// over.
constexpr guint kMaxSourcesPerMessage = 256;

// Writes the whole buffer to a new file; false with errno on failure.
bool WriteNewFile(const std::string& path, const void* data, size_t size) {
  // O_EXCL makes an existing name an error instead of overwriting that file, and the mode leaves
  // it to the user alone.
  int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file < 0) return false;
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    // A write may take only part of the buffer: if 4096 of 10000 bytes go out, the next round
    // starts 4096 further on with 5904 left.
    ssize_t written = write(file, next, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // Kept aside because close and unlink may change errno, which the caller puts into its
      // message.
      int error = errno;
      close(file);
      unlink(path.c_str());
      errno = error;
      return false;
    }
    next += written;
    size -= static_cast<size_t>(written);
  }
  return close(file) == 0;
}

}  // namespace

// What the capture knows of one of the view's loads; freed with its resource.
struct TResourceCapture::TLoad {
  // A copy of the capture's flag, which stays readable after the capture is destroyed. Owner may
  // be used only while it is true.
  std::shared_ptr<bool> Alive;
  TResourceCapture* Owner = nullptr;
  std::string Method;
  bool Decided = false;
  bool Failed = false;
  TCaptureWay Way = TCaptureWay::Skip;
  THttpResponse Response;

  // Decides what becomes of the load once its response is there; media go
  // to their fetch at once, so stopping the player early loses nothing.
  void Decide(WebKitURIResponse* response) {
    // Called at the start, at each change of the response and at the end. The first call that
    // finds a response settles the matter, so media are not fetched twice for one load.
    if (Decided || response == nullptr) return;
    Decided = true;
    Response = HttpResponseOf(response);
    Way = DecideCapture(Method, Response);
    if (Way == TCaptureWay::Fetch && *Alive) Owner->FMedia.FetchFor(Response);
  }
};

TResourceCapture::TResourceCapture(WebKitWebView* view, const std::string& scratchParentUtf8,
                                   std::shared_ptr<IUrlCache> cache)
    : FView(view),
      FCache(std::move(cache)),
      FScratch(scratchParentUtf8),
      FMedia(view, FCache, FWorker, FScratch, FConnections, FAppended),
      FStreams(view, FScratch, FCache, FAppended),
      FFollows(view, FScratch, FCache, FStreams.Committer(), FConnections) {
  // Wired here and not in the initializer list, because these callbacks reach into FFollows, which
  // is constructed after FStreams.
  FStreams.SetOnPage([this] { FFollows.PagePlays(); }, [this] { FFollows.PageEncrypted(); });
  FStreams.SetVideoOf([this](const std::string& pageUrl, double seconds) {
    return FFollows.VideoOfStream(pageUrl, seconds);
  });
  g_signal_connect(FView, "resource-load-started", G_CALLBACK(OnLoadStarted), this);
  g_signal_connect(FView, "load-changed", G_CALLBACK(OnLoadChanged), this);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(FView);
  const char* const webPages[] = {"http://*/*", "https://*/*", nullptr};
  WebKitUserScript* script =
      webkit_user_script_new_for_world(EmbedSourcesSource, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kScriptWorld, webPages, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, "tavikonEmbed", kScriptWorld);
  g_signal_connect(manager, "script-message-received::tavikonEmbed", G_CALLBACK(OnEmbedSources), this);
}

TResourceCapture::~TResourceCapture() {
  *FAlive = false;
  // Members go in reverse order, so FFollows is destroyed before FStreams. Without its callbacks,
  // FStreams cannot call into it in between.
  FStreams.SetOnPage(nullptr, nullptr);
  FStreams.SetVideoOf(nullptr);
  g_signal_handlers_disconnect_by_data(FView, this);
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(FView);
  g_signal_handlers_disconnect_by_data(manager, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager, "tavikonEmbed", kScriptWorld);
}

void TResourceCapture::OnLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* request,
                                     gpointer self) {
  auto* capture = static_cast<TResourceCapture*>(self);
  const char* uri = webkit_web_resource_get_uri(resource);
  // Such a load gets no TLoad and no handlers, so nothing further here sees it.
  if (uri == nullptr || !IsCacheableUrl(uri)) return;
  auto* load = new TLoad;
  load->Alive = capture->FAlive;
  load->Owner = capture;
  const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;
  // WebKit leaves the method out of plain GET requests.
  load->Method = method && *method ? method : "GET";
  // Ties the load's life to the resource: the handlers below may use the pointer for as long as
  // the resource can emit signals.
  g_object_set_data_full(G_OBJECT(resource), kLoadKey, load, [](gpointer data) { delete static_cast<TLoad*>(data); });
  g_signal_connect(resource, "notify::response", G_CALLBACK(OnResponse), load);
  g_signal_connect(resource, "failed", G_CALLBACK(OnFailed), load);
  g_signal_connect(resource, "finished", G_CALLBACK(OnFinished), load);
  // The response may have been set before the handler was connected, in which case no notification
  // would follow. Method must be filled in by now, since the decision uses it.
  load->Decide(webkit_web_resource_get_response(resource));
}

void TResourceCapture::OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // The page on show is being left for another; a media document's own
  // fetch starts after this, so it belongs to the new page.
  if (event == WEBKIT_LOAD_STARTED) static_cast<TResourceCapture*>(self)->FMedia.PageLeft();
}

void TResourceCapture::OnResponse(WebKitWebResource* resource, GParamSpec*, gpointer data) {
  static_cast<TLoad*>(data)->Decide(webkit_web_resource_get_response(resource));
}

void TResourceCapture::OnFailed(WebKitWebResource*, GError*, gpointer data) { static_cast<TLoad*>(data)->Failed = true; }

// WebKit emits "finished" after a failure too, with "failed" before it, so the Failed mark is
// already set when it is tested here.
void TResourceCapture::OnFinished(WebKitWebResource* resource, gpointer data) {
  auto* load = static_cast<TLoad*>(data);
  g_signal_handlers_disconnect_by_data(resource, load);
  load->Decide(webkit_web_resource_get_response(resource));
  if (load->Failed || load->Way != TCaptureWay::Body || !*load->Alive) return;
  // The task holds the resource, and with it the load, until OnData ran.
  webkit_web_resource_get_data(resource, nullptr, OnData, load);
}

void TResourceCapture::OnData(GObject* resource, GAsyncResult* result, gpointer data) {
  auto* load = static_cast<TLoad*>(data);
  gsize length = 0;
  GError* error = nullptr;
  guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(resource), result, &length, &error);
  if (error) g_error_free(error);
  if (bytes == nullptr) return;
  // The bytes now belong to body, and its last unref frees them; they must not be freed
  // separately.
  GBytes* body = g_bytes_new_take(bytes, length);
  // A body the browser did not keep (a fetch or XHR answer) is no failure
  // worth a line: it is simply not there to keep.
  if (*load->Alive && IsKeptBody(std::string_view(reinterpret_cast<const char*>(bytes), length))) {
    // An empty text means that the length received can be accepted for this response; otherwise it
    // is the reason to report. The flag was tested again above because the capture may have gone
    // while WebKit gathered the data.
    std::string mismatch = BodyMismatch(load->Response, length, kMaxBodyInMemory);
    if (mismatch.empty()) {
      load->Owner->CommitBody(load->Response, body);
    } else {
      ReportNotKept(load->Response.Url, mismatch);
    }
  }
  g_bytes_unref(body);
}

// Runs in the handler that received the body, and leaves writing and committing to the worker. The
// path is chosen beforehand, so the job needs nothing from FScratch.
void TResourceCapture::CommitBody(const THttpResponse& response, GBytes* body) {
  std::string path = FScratch.NewFilePath("body");
  if (!FScratch.Valid()) return;
  // The job holds the body; it goes with the job, run or dropped.
  std::shared_ptr<GBytes> held(g_bytes_ref(body), g_bytes_unref);
  bool queued = FWorker.Post([cache = FCache, response, held, path]() -> TCommitWorker::TReply {
    gsize size = 0;
    const void* data = g_bytes_get_data(held.get(), &size);
    TCommitOutcome outcome;
    if (WriteNewFile(path, data, size)) {
      outcome = CommitResponseToCache(*cache, response, path, time(nullptr));
      // Whether the commit succeeded or not, the scratch file has served its purpose.
      unlink(path.c_str());
    } else {
      outcome.Reason = "cannot write " + path + ": " + std::strerror(errno);
    }
    // A null reply means there is nothing to tell. On failure the job returns a function that does
    // the reporting, with its own copies of the address and reason.
    if (outcome.Committed) return nullptr;
    return [url = response.Url, reason = outcome.Reason] { ReportNotKept(url, reason); };
  }, g_bytes_get_size(body));
  // A refused job never runs, so its own report cannot come and the loss is told here.
  if (!queued) ReportNotKept(response.Url, kQueueFull);
}

void TResourceCapture::Finish(std::chrono::milliseconds most) {
  // One point in time for both waits: if most is 2000 ms and the streams take 1500, the worker has
  // 500 left.
  const auto deadline = std::chrono::steady_clock::now() + most;
  FFollows.EndAll();
  FStreams.Finish(deadline);
  FWorker.EndBy(deadline);
}

// Works like the job in CommitBody, but reads the given file in place and has no unlink, since the
// file is not the capture's own. It holds no body, hence the size of 0.
void TResourceCapture::KeepFile(const THttpResponse& response, const std::string& pathUtf8) {
  bool queued = FWorker.Post([cache = FCache, response, pathUtf8]() -> TCommitWorker::TReply {
    TCommitOutcome outcome = CommitResponseToCache(*cache, response, pathUtf8, time(nullptr));
    if (outcome.Committed) return nullptr;
    return [url = response.Url, reason = outcome.Reason] { ReportNotKept(url, reason); };
  }, 0);
  if (!queued) ReportNotKept(response.Url, kQueueFull);
}

void TResourceCapture::OnEmbedSources(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* capture = static_cast<TResourceCapture*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_array(value)) return;
  JSCValue* lengthValue = jsc_value_object_get_property(value, "length");
  // A negative length must become 0 before the cast, as -1 would turn into 4294967295.
  guint length = static_cast<guint>(std::max(0, jsc_value_to_int32(lengthValue)));
  g_object_unref(lengthValue);
  for (guint i = 0; i < std::min(length, kMaxSourcesPerMessage); ++i) {
    JSCValue* item = jsc_value_object_get_property_at_index(value, i);
    // Other kinds of elements are skipped, not converted to text, and do not end the loop.
    if (jsc_value_is_string(item)) {
      gchar* url = jsc_value_to_string(item);
      capture->FMedia.FetchSource(url);
      g_free(url);
    }
    g_object_unref(item);
  }
}

}  // namespace tavikon
