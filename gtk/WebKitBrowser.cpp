#include "gtk/WebKitBrowser.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "gtk/Downloads.h"
#include "gtk/PlayerStandIn.h"
#include "gtk/RuffleScheme.h"

namespace tavikon {
namespace {

// More loads than this in flight at once cannot happen in practice; the
// bound only keeps loads whose decision never came from piling up.
constexpr size_t kMaxOwnLoads = 16;
// A page whose process ends again within this time of being loaded again is
// not loaded a third time: it would only end it again.
constexpr gint64 kRecoveryQuiet = 10 * G_USEC_PER_SEC;

// The browser's session: with a data folder, cookies and the sites' storage
// last from run to run; without one, as long as the browser.
WebKitWebContext* NewContext(const std::string& dataFolderUtf8) {
  if (dataFolderUtf8.empty()) return webkit_web_context_new_ephemeral();
  // Whatever else WebKit keeps of the sites (local storage, databases, HSTS)
  // lies in the same private folder.
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", dataFolderUtf8.c_str(), "base-cache-directory",
                                      (dataFolderUtf8 + "/cache").c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                               (dataFolderUtf8 + "/cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  g_object_unref(manager);
  return context;
}

std::string RequestUri(WebKitNavigationAction* action) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

}  // namespace

TWebKitBrowser::TWebKitBrowser(std::string programFolderUtf8, IMessageBox& errorReport,
                               const std::string& dataFolderUtf8)
    : FProgramFolder(std::move(programFolderUtf8)), FErrorReport(errorReport) {
  WebKitWebContext* context = NewContext(dataFolderUtf8);
  // No cache of WebKit's own, on disk or of pages left: what the browser
  // loads is kept in the URL cache, by the capture.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const char* languages[] = {"zh-CN", nullptr};
  webkit_web_context_set_preferred_languages(context, languages);
  // Movies and media start by themselves, as the plug-ins they stand in for
  // did.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  FView = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(context);
  g_object_ref_sink(FView);
  // Pages that declare no charset are in the system code page, as the
  // program's own pages are.
  webkit_settings_set_default_charset(webkit_web_view_get_settings(FView), "GB18030");
  // The plug-ins that the preview page names are stood in for by the browser's
  // own media elements, in the program's own pages.
  AddPlayerStandIn(FView, FProgramFolder);
  AddRuffle(FView, FProgramFolder);
  g_signal_connect(FView, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  g_signal_connect(FView, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(FView, "notify::is-web-process-responsive", G_CALLBACK(OnResponsiveChanged), nullptr);
  g_signal_connect(FView, "web-process-terminated", G_CALLBACK(OnProcessEnded), this);
}

TWebKitBrowser::~TWebKitBrowser() {
  FCapture.reset();
  g_signal_handlers_disconnect_by_data(FView, this);
  g_object_unref(FView);
}

void TWebKitBrowser::CaptureLoads(const std::string& scratchParentUtf8) {
  if (!FCapture) FCapture = std::make_unique<TResourceCapture>(FView, scratchParentUtf8);
}

void TWebKitBrowser::Navigate(const std::string& addressUtf8) {
  bool cancel = false;
  if (FOnBeforeNavigate) FOnBeforeNavigate(addressUtf8, TNavigationOrigin::System, cancel);
  if (!cancel) Load(ResolveAddress(addressUtf8));
}

void TWebKitBrowser::GoBack() {
  if (webkit_web_view_can_go_back(FView)) webkit_web_view_go_back(FView);
}

int TWebKitBrowser::Height() const {
  int height = gtk_widget_get_allocated_height(Widget());
  if (height <= 1) gtk_widget_get_size_request(Widget(), nullptr, &height);
  return std::max(height, 0);
}

gboolean TWebKitBrowser::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) {
  auto* browser = static_cast<TWebKitBrowser*>(self);
  bool use = false;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      use = browser->MayNavigate(
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      break;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      browser->OpenNewWindowHere(
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      break;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // What a page itself cannot show is saved, as a download of the
      // response already open; a frame shows only what it can.
      if (IsDownloadResponse(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      use = webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision));
      break;
    default:
      break;
  }
  if (use) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void TWebKitBrowser::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* browser = static_cast<TWebKitBrowser*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  browser->FShownUri = uri ? uri : "";
  // The page on show is the program's last load, unless a page went
  // elsewhere meanwhile.
  if (browser->FPendingOwn && browser->FOwnLoads.empty()) {
    browser->FShownTarget = std::move(browser->FPendingOwn);
  } else {
    browser->FShownTarget = TBrowserTarget{TAddressKind::Uri, browser->FShownUri};
  }
  browser->FPendingOwn.reset();
}

void TWebKitBrowser::OnProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* browser = static_cast<TWebKitBrowser*>(self);
  const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "ran out of memory";
  std::optional<TBrowserTarget> target = browser->FPendingOwn ? browser->FPendingOwn : browser->FShownTarget;
  const gint64 now = g_get_monotonic_time();
  if (!target || (browser->FLastRecovery && now - browser->FLastRecovery < kRecoveryQuiet)) {
    fprintf(stderr, "tavikon: the page's web process %s\n", why);
    return;
  }
  fprintf(stderr, "tavikon: the page's web process %s; the page is loaded again\n", why);
  browser->FLastRecovery = now;
  browser->Load(*target);
}

void TWebKitBrowser::OnResponsiveChanged(WebKitWebView* view, GParamSpec*, gpointer) {
  // WebKit tells after some seconds without an answer; said on standard
  // error, so that a page that stops short can be told from one that hangs.
  fprintf(stderr, webkit_web_view_get_is_web_process_responsive(view)
                      ? "tavikon: the page's web process responds again\n"
                      : "tavikon: the page's web process does not respond\n");
}

bool TWebKitBrowser::MayNavigate(WebKitNavigationAction* action) {
  switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      // These only revisit pages that passed the handler when first shown.
      return true;
    default:
      break;
  }
  std::string uri = RequestUri(action);
  // A server redirect is the server's doing, whichever page led to it.
  if (webkit_navigation_action_is_redirect(action))
    return AskHandler(HandlerUrlFromUri(uri), TNavigationOrigin::OtherPage);
  if (TakeOwnLoad(uri)) return true;
  return AskHandler(HandlerUrlFromUri(uri), ClickOrigin(action));
}

void TWebKitBrowser::OpenNewWindowHere(WebKitNavigationAction* action) {
  if (!webkit_navigation_action_is_user_gesture(action)) return;
  std::string uri = RequestUri(action);
  if (AskHandler(HandlerUrlFromUri(uri), ClickOrigin(action))) Load({TAddressKind::Uri, uri});
}

TNavigationOrigin TWebKitBrowser::ClickOrigin(WebKitNavigationAction* action) const {
  const bool userClick =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action);
  return userClick ? LinkOrigin(FShownUri, FProgramFolder) : TNavigationOrigin::OtherPage;
}

bool TWebKitBrowser::AskHandler(const std::string& urlUtf8, TNavigationOrigin origin) {
  if (!FOnBeforeNavigate) return true;
  bool cancel = false;
  try {
    FOnBeforeNavigate(urlUtf8, origin, cancel);
  } catch (const std::exception& error) {
    // As on the program's other event paths: the error's own text in a
    // message box, and the navigation goes on unless cancelled before.
    FErrorReport.ShowError(error.what());
  }
  return !cancel;
}

void TWebKitBrowser::Load(const TBrowserTarget& target) {
  FPendingOwn = target;
  if (target.Kind == TAddressKind::Html) {
    webkit_web_view_load_html(FView, target.Text.c_str(), nullptr);
  } else {
    webkit_web_view_load_uri(FView, target.Text.c_str());
  }
  // WebKit reports the load in decide-policy under the URI it shows now,
  // normalised its own way.
  const char* pending = webkit_web_view_get_uri(FView);
  FOwnLoads.emplace_back(pending ? pending : "");
  if (FOwnLoads.size() > kMaxOwnLoads) FOwnLoads.pop_front();
}

bool TWebKitBrowser::TakeOwnLoad(const std::string& uri) {
  auto own = std::find(FOwnLoads.begin(), FOwnLoads.end(), uri);
  if (own == FOwnLoads.end()) return false;
  FOwnLoads.erase(FOwnLoads.begin(), own + 1);
  return true;
}

}  // namespace tavikon
