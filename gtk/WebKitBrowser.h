#pragma once
// IBrowser over a WebKitWebView: the main window's Weber.
//
// Every navigation passes the before-navigate handler once before it starts.
// The program's own Navigate calls run it synchronously and load only what it
// lets pass; WebKit then asks again through decide-policy, and those loads are
// recognised and allowed without asking the handler a second time. Everything
// else a page starts (link clicks, form posts, script navigations, server
// redirects, new windows) reaches the handler from decide-policy.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/Browser.h"
#include "platform/BrowserAddress.h"
#include "platform/Shell.h"
#include "gtk/ResourceCapture.h"

namespace tavikon {

class TWebKitBrowser : public IBrowser {
 public:
  // programFolderUtf8 (ending in "/") tells the program's own pages from
  // others when a link is clicked. An error that escapes the handler while
  // WebKit asks about a navigation is shown in errorReport; from Navigate it
  // reaches the caller. Cookies and the sites' local storage are kept in
  // dataFolderUtf8 across runs (a private folder that exists); with "" they
  // last as long as the browser.
  TWebKitBrowser(std::string programFolderUtf8, IMessageBox& errorReport, const std::string& dataFolderUtf8 = "");
  ~TWebKitBrowser() override;
  TWebKitBrowser(const TWebKitBrowser&) = delete;
  TWebKitBrowser& operator=(const TWebKitBrowser&) = delete;

  GtkWidget* Widget() const { return GTK_WIDGET(FView); }
  void SetOnBeforeNavigate(TBeforeNavigateHandler handler) { FOnBeforeNavigate = std::move(handler); }

  // From now on what the view loads from the web is kept in the URL cache,
  // as Internet Explorer kept it; bodies on their way there lie under
  // scratchParentUtf8.
  void CaptureLoads(const std::string& scratchParentUtf8);
  TResourceCapture* Capture() { return FCapture.get(); }

  void Navigate(const std::string& addressUtf8) override;
  void GoBack() override;
  int Height() const override;

 private:
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void OnResponsiveChanged(WebKitWebView* view, GParamSpec*, gpointer);
  // The web process ended by itself (it crashed, or ran out of memory): the
  // page that was on its way, or else the one on show, is loaded again in a
  // new one, so the window never stays on the dead page's last picture.
  static void OnProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);

  // Whether the navigation may go on: loads the program started pass at once,
  // every other one is put to the handler.
  bool MayNavigate(WebKitNavigationAction* action);
  // Where a navigation a page started comes from: only a link the user
  // clicked in one of the program's page files is that page's own; a drop,
  // a script or a form is never one, whichever page is on show.
  TNavigationOrigin ClickOrigin(WebKitNavigationAction* action) const;
  // Whether the handler lets a navigation to uri from origin go on.
  bool AskHandler(const std::string& urlUtf8, TNavigationOrigin origin);
  // A link that asks for a new window opens in this view, the control's only
  // one, when the user clicked it and the handler lets it pass.
  void OpenNewWindowHere(WebKitNavigationAction* action);
  // Loads a target the handler has let pass and remembers it as the
  // program's own load.
  void Load(const TBrowserTarget& target);
  // Takes uri off the loads the program started, with every older one (a
  // newer load supersedes them); false when it is not one of them.
  bool TakeOwnLoad(const std::string& uri);

  WebKitWebView* FView;
  std::string FProgramFolder;
  IMessageBox& FErrorReport;
  TBeforeNavigateHandler FOnBeforeNavigate;
  // The URI of the page on show (the last committed load); links clicked in
  // it come from it.
  std::string FShownUri;
  // What the page on show was loaded from, to load it again.
  std::optional<TBrowserTarget> FShownTarget;
  // The program's last load, until it is committed.
  std::optional<TBrowserTarget> FPendingOwn;
  // When a page was last loaded again after its process ended; a process
  // that ends again soon after is left ended.
  gint64 FLastRecovery = 0;
  // The URIs (as WebKit spells them) of the loads the program started whose
  // decide-policy has not come yet.
  std::deque<std::string> FOwnLoads;
  std::unique_ptr<TResourceCapture> FCapture;
};

}  // namespace tavikon
