#include "gtk/RuffleScheme.h"

#include <memory>

#include "Container.h"
#include "gtk/PageScript.h"
#include "gtk/SchemeResponse.h"
#include "platform/BrowserAddress.h"
#include "platform/FlashScheme.h"

namespace tavikon {

// flash-ruffle.js, compiled in by the build.
extern const char FlashRuffleSource[];

namespace {

// The script world of the Flash script: pages see neither its variables nor
// the message handler that grants movies.
constexpr char kWorld[] = "tavikon-flash";
constexpr char kMovieHandler[] = "tavikonMovie";

struct TRuffle {
  std::string ProgramFolder;
  TMovieGrants Grants;
};

// What the handlers of one view hold: the view, weakly, since its user
// content manager may outlive it.
struct TViewRuffle {
  std::shared_ptr<TRuffle> Ruffle;
  GWeakRef View;
};

std::string ShownUri(WebKitWebView* view) {
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  return uri ? uri : "";
}

bool ShowsOwnPage(WebKitWebView* view, const TRuffle& ruffle) {
  return LinkOrigin(ShownUri(view), ruffle.ProgramFolder) == TNavigationOrigin::OwnPage;
}

void Refuse(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* text) {
  GError* error = g_error_new(G_IO_ERROR, code, "%s: %s", text, webkit_uri_scheme_request_get_uri(request));
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers with a file, streamed, under a real Content-Type header (Ruffle
// compiles its WebAssembly while loading only then).
void FinishWithFile(WebKitURISchemeRequest* request, const std::string& path, const std::string& contentType) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  GFileInputStream* stream = g_file_read(file, nullptr, &error);
  g_object_unref(file);
  if (!stream) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gint64 size = -1;
  if (GFileInfo* info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)) {
    size = g_file_info_get_size(info);
    g_object_unref(info);
  }
  FinishSchemeRequest(request, G_INPUT_STREAM(stream), size, contentType.c_str());
  g_object_unref(stream);
}

void OnSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  const TRuffle& ruffle = **static_cast<std::shared_ptr<TRuffle>*>(data);
  TFlashRequest asked = ParseFlashUri(webkit_uri_scheme_request_get_uri(request));
  switch (asked.Part) {
    case TFlashPart::RuffleFile:
      FinishWithFile(request, ruffle.ProgramFolder + "ruffle/" + asked.Name, RuffleContentType(asked.Name));
      return;
    case TFlashPart::Movie: {
      // The grant holds only while its page is on show: a page shown later
      // does not inherit it.
      WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
      auto path = ShowsOwnPage(view, ruffle) ? ruffle.Grants.PathFor(asked.Name, ShownUri(view)) : std::nullopt;
      if (!path) return Refuse(request, G_IO_ERROR_PERMISSION_DENIED, "no movie granted to this page");
      FinishWithFile(request, *path, "application/x-shockwave-flash");
      return;
    }
    case TFlashPart::None:
      break;
  }
  Refuse(request, G_IO_ERROR_NOT_FOUND, "no such file");
}

// A program page asks for the movie at a local path; the answer is the
// movie's address under the scheme, or an error that the page shows in the
// movie's place.
gboolean OnMovieAsked(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* viewRuffle = static_cast<TViewRuffle*>(data);
  TRuffle& ruffle = *viewRuffle->Ruffle;
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(&viewRuffle->View));
  std::optional<std::string> path;
  if (view && ShowsOwnPage(view, ruffle) && jsc_value_is_string(value)) {
    char* asked = jsc_value_to_string(value);
    auto container = urlcache::LocateContainer();
    if (container) path = CachedFilePath(asked, container->PathUtf8);
    g_free(asked);
  }
  if (!path) {
    webkit_script_message_reply_return_error_message(reply, "Flash 动画无法播放：文件不在 URL 缓存中");
  } else {
    std::string uri = std::string("tavikon://movie/") + ruffle.Grants.Grant(*path, ShownUri(view));
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), uri.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
  }
  if (view) g_object_unref(view);
  return TRUE;
}

std::string FlashScript(const std::string& programFolderUtf8, bool rufflePresent) {
  // The file is one function expression; this calls it.
  return std::string(FlashRuffleSource) + "(" + IsProgramPageExpression(programFolderUtf8) + ", " +
         JsString(rufflePresent ? kRuffleScriptUri : "") + ", " + JsString(kMovieHandler) + ");\n";
}

}  // namespace

void AddRuffle(WebKitWebView* view, const std::string& programFolderUtf8) {
  auto ruffle = std::make_shared<TRuffle>();
  ruffle->ProgramFolder = programFolderUtf8;

  WebKitWebContext* context = webkit_web_view_get_context(view);
  webkit_web_context_register_uri_scheme(context, kFlashScheme, OnSchemeRequest,
                                         new std::shared_ptr<TRuffle>(ruffle),
                                         +[](gpointer data) { delete static_cast<std::shared_ptr<TRuffle>*>(data); });
  // Web pages load Ruffle from the scheme and fetch its WebAssembly there:
  // https pages take it only from a secure scheme, and every page other than
  // the scheme's own needs CORS for the fetch.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kFlashScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kFlashScheme);

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  auto* viewRuffle = new TViewRuffle{ruffle, {}};
  g_weak_ref_init(&viewRuffle->View, view);
  g_signal_connect_data(content, (std::string("script-message-with-reply-received::") + kMovieHandler).c_str(),
                        G_CALLBACK(OnMovieAsked), viewRuffle,
                        +[](gpointer data, GClosure*) {
                          auto* viewRuffle = static_cast<TViewRuffle*>(data);
                          g_weak_ref_clear(&viewRuffle->View);
                          delete viewRuffle;
                        },
                        GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMovieHandler, kWorld);

  const bool present = g_file_test((programFolderUtf8 + "ruffle/ruffle.js").c_str(), G_FILE_TEST_IS_REGULAR);
  const char* const pages[] = {"file:///*", "http://*/*", "https://*/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new_for_world(
      FlashScript(programFolderUtf8, present).c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, kWorld, pages, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace tavikon
