#include "gtk/Downloads.h"

#include "gtk/MediaFetch.h"
#include "gtk/WebKitResponse.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace tavikon {
namespace {

// Milliseconds between looks whether the save dialog is free.
constexpr guint kAskInterval = 100;

// Set on a download once it failed: WebKit's reason.
constexpr char kFailure[] = "tavikon-download-failure";

// The download whose target is asked for, held until the dialog is done.
struct TTargetRequest {
  TGtkDownloads* Self;
  WebKitDownload* Download;
  std::string Suggested;
};

std::string LowerMimeType(WebKitURIResponse* response) {
  const char* type = webkit_uri_response_get_mime_type(response);
  std::string lower = type ? type : "";
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

bool IsAttachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (headers == nullptr) return false;
  char* disposition = nullptr;
  const bool parsed = soup_message_headers_get_content_disposition(headers, &disposition, nullptr);
  const bool attachment = parsed && disposition != nullptr && g_ascii_strcasecmp(disposition, "attachment") == 0;
  g_free(disposition);
  return attachment;
}

TDownloadedFile ResponseOf(WebKitDownload* download) {
  THttpResponse response = HttpResponseOf(webkit_download_get_response(download));
  TDownloadedFile file;
  file.Url = std::move(response.Url);
  file.Status = response.Status;
  file.Headers = std::move(response.Headers);
  return file;
}

}  // namespace

bool IsDownloadResponse(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  TResponseFacts facts;
  facts.MainFrame = webkit_response_policy_decision_is_main_frame_main_resource(decision);
  facts.Status = static_cast<int>(webkit_uri_response_get_status_code(response));
  facts.TypeSupported = webkit_response_policy_decision_is_mime_type_supported(decision);
  facts.MimeType = LowerMimeType(response);
  facts.Attachment = IsAttachment(response);
  return ShouldDownload(facts);
}

TGtkDownloads::TGtkDownloads(WebKitWebView* view, TDownloadAction& action, const TGtkSaveDialog& dialog)
    : FView(view), FContext(webkit_web_view_get_context(view)), FAction(action), FDialog(dialog) {
  g_signal_connect(FContext, "download-started", G_CALLBACK(OnStarted), this);
}

TGtkDownloads::~TGtkDownloads() {
  g_signal_handlers_disconnect_by_data(FContext, this);
  // No timer and no signal of a download reaches this object once it has
  // gone; the program ends with the downloads unfinished, so no half file
  // is left.
  for (auto& [download, watch] : FWatched) {
    if (watch.Timer) g_source_remove(watch.Timer);
    g_signal_handlers_disconnect_by_data(download, this);
    if (download == FCurrent) FAction.Abandon();
    // WebKit takes no cancel of a download that has failed already.
    if (g_object_get_data(G_OBJECT(download), kFailure) == nullptr) webkit_download_cancel(download);
    g_object_unref(download);
  }
}

void TGtkDownloads::Unwatch(WebKitDownload* download) {
  auto watch = FWatched.find(download);
  if (watch == FWatched.end()) return;
  // The timer's request holds a reference of its own, freed with it.
  if (watch->second.Timer) g_source_remove(watch->second.Timer);
  FWatched.erase(watch);
  g_signal_handlers_disconnect_by_data(download, this);
  if (FCurrent == download) FCurrent = nullptr;
  g_object_unref(download);
}

void TGtkDownloads::OnStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<TGtkDownloads*>(self);
  if (webkit_download_get_web_view(download) != downloads->FView) return;
  // The capture's background fetches of media are not the user's to save.
  if (IsCaptureFetch(download)) return;
  // Never into a file that exists, even one made after the name was chosen.
  webkit_download_set_allow_overwrite(download, FALSE);
  downloads->FWatched.emplace(WEBKIT_DOWNLOAD(g_object_ref(download)), TWatch{});
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), self);
  // A download may fail while its dialog is open, before it is the current one.
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), self);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), self);
}

gboolean TGtkDownloads::OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer self) {
  auto* downloads = static_cast<TGtkDownloads*>(self);
  auto watch = downloads->FWatched.find(download);
  if (watch == downloads->FWatched.end() || watch->second.Timer) return TRUE;
  // The dialog runs from the main loop, not inside WebKit's signal; the
  // download waits for its destination meanwhile.
  watch->second.Timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kAskInterval, AskForTarget,
      new TTargetRequest{downloads, WEBKIT_DOWNLOAD(g_object_ref(download)), suggested ? suggested : ""},
      [](gpointer request) {
        g_object_unref(static_cast<TTargetRequest*>(request)->Download);
        delete static_cast<TTargetRequest*>(request);
      });
  return TRUE;
}

gboolean TGtkDownloads::AskForTarget(gpointer data) {
  auto* request = static_cast<TTargetRequest*>(data);
  TGtkDownloads* self = request->Self;
  // Asked again later while the dialog is open for something else.
  if (self->FDialog.IsOpen()) return G_SOURCE_CONTINUE;
  WebKitDownload* download = request->Download;
  self->FWatched[download].Timer = 0;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  WebKitURIResponse* response = webkit_download_get_response(download);
  const char* serverName = response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
  const std::string target = self->FAction.ChooseTarget(uri ? uri : "", serverName ? serverName : "");
  const char* failure = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kFailure));
  if (target.empty() || failure != nullptr) {
    // Chosen while the transfer was already failing: nothing was written.
    if (!target.empty()) self->FAction.Failed(failure);
    webkit_download_cancel(download);
    self->Unwatch(download);
    return G_SOURCE_REMOVE;
  }
  self->FWatched[download].Accepted = true;
  self->FCurrent = download;
  g_signal_connect(download, "created-destination", G_CALLBACK(OnCreated), self);
  g_signal_connect(download, "received-data", G_CALLBACK(OnReceived), self);
  webkit_download_set_destination(download, target.c_str());
  return G_SOURCE_REMOVE;
}

void TGtkDownloads::OnCreated(WebKitDownload*, gchar*, gpointer self) {
  static_cast<TGtkDownloads*>(self)->FAction.TargetCreated();
}

void TGtkDownloads::OnReceived(WebKitDownload* download, guint64, gpointer self) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  const guint64 total = response ? webkit_uri_response_get_content_length(response) : 0;
  static_cast<TGtkDownloads*>(self)->FAction.Progress(webkit_download_get_received_data_length(download), total);
}

void TGtkDownloads::OnFailed(WebKitDownload* download, GError* error, gpointer self) {
  auto* downloads = static_cast<TGtkDownloads*>(self);
  const char* reason = error && error->message ? error->message : "";
  g_object_set_data_full(G_OBJECT(download), kFailure, g_strdup(reason), g_free);
  if (download == downloads->FCurrent) downloads->FAction.Failed(reason);
}

void TGtkDownloads::OnFinished(WebKitDownload* download, gpointer self) {
  auto* downloads = static_cast<TGtkDownloads*>(self);
  auto watch = downloads->FWatched.find(download);
  if (watch == downloads->FWatched.end()) return;
  // A download still waiting for its target stays until it is asked for:
  // the action then hears that it failed.
  if (watch->second.Timer) return;
  // WebKit ends a failed download with "finished" too.
  if (watch->second.Accepted && g_object_get_data(G_OBJECT(download), kFailure) == nullptr)
    downloads->FAction.Finished(ResponseOf(download), webkit_download_get_received_data_length(download));
  downloads->Unwatch(download);
}

}  // namespace tavikon
