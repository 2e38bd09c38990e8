#include "gtk/Downloads.h"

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
  TDownloadedFile file;
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response == nullptr) return file;
  const char* uri = webkit_uri_response_get_uri(response);
  file.Url = uri ? uri : "";
  file.Status = static_cast<int>(webkit_uri_response_get_status_code(response));
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name;
    const char* value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) file.Headers.emplace_back(name, value);
  }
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
  if (FCurrent) {
    // The program ends with the download unfinished: no half file is left.
    g_signal_handlers_disconnect_by_data(FCurrent, this);
    webkit_download_cancel(FCurrent);
    FAction.Abandon();
    g_object_unref(FCurrent);
  }
}

void TGtkDownloads::OnStarted(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  if (webkit_download_get_web_view(download) != static_cast<TGtkDownloads*>(self)->FView) return;
  // Never into a file that exists, even one made after the name was chosen.
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), self);
  // A download may fail while its dialog is open, before it is the current one.
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), self);
}

gboolean TGtkDownloads::OnDecideDestination(WebKitDownload* download, gchar* suggested, gpointer self) {
  // The dialog runs from the main loop, not inside WebKit's signal; the
  // download waits for its destination meanwhile.
  g_timeout_add(kAskInterval, AskForTarget,
                new TTargetRequest{static_cast<TGtkDownloads*>(self), WEBKIT_DOWNLOAD(g_object_ref(download)),
                                   suggested ? suggested : ""});
  return TRUE;
}

gboolean TGtkDownloads::AskForTarget(gpointer data) {
  // Asked again later while the dialog is open for something else.
  if (static_cast<TTargetRequest*>(data)->Self->FDialog.IsOpen()) return G_SOURCE_CONTINUE;
  std::unique_ptr<TTargetRequest> request(static_cast<TTargetRequest*>(data));
  TGtkDownloads* self = request->Self;
  WebKitDownload* download = request->Download;
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  WebKitURIResponse* response = webkit_download_get_response(download);
  const char* serverName = response ? webkit_uri_response_get_suggested_filename(response) : nullptr;
  const std::string target = self->FAction.ChooseTarget(uri ? uri : "", serverName ? serverName : "");
  const char* failure = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kFailure));
  if (target.empty() || failure != nullptr) {
    g_signal_handlers_disconnect_by_data(download, self);
    webkit_download_cancel(download);
    // Chosen while the transfer was already failing: nothing was written.
    if (!target.empty()) self->FAction.Failed(failure);
    g_object_unref(download);
    return G_SOURCE_REMOVE;
  }
  if (self->FCurrent) g_object_unref(self->FCurrent);
  self->FCurrent = download;
  g_signal_connect(download, "created-destination", G_CALLBACK(OnCreated), self);
  g_signal_connect(download, "received-data", G_CALLBACK(OnReceived), self);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), self);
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
  // WebKit ends a failed download with "finished" too.
  if (g_object_get_data(G_OBJECT(download), kFailure) == nullptr)
    downloads->FAction.Finished(ResponseOf(download), webkit_download_get_received_data_length(download));
  g_signal_handlers_disconnect_by_data(download, self);
  if (downloads->FCurrent == download) {
    downloads->FCurrent = nullptr;
    g_object_unref(download);
  }
}

}  // namespace tavikon
