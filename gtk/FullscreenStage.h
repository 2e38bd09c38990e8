#pragma once
// The browser filling the monitor when its page asks for fullscreen
// (ui/logic/VideoFullscreen.h), over GTK: the web view moves from its place
// in the skin into a borderless window of its own that covers the monitor,
// and the skin window is hidden; on leaving, the view goes back to its place
// and the skin is shown where it was. The same view, and so the same page,
// throughout.
//
// WebKit makes the view's top-level window fullscreen itself once the
// enter-fullscreen signal has run, and waits for that window's state to say
// fullscreen. The covering window is therefore shown only after WebKit's
// call: a window that is not yet on screen becomes fullscreen at once, with
// or without a window manager, and where there is none its own place and
// size (the monitor's) make it cover the screen.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "ui/logic/VideoFullscreen.h"

namespace tavikon {

class TGtkFullscreenStage : public IFullscreenStage {
 public:
  // place is the container in the skin that holds view.
  TGtkFullscreenStage(GtkWindow* skin, GtkWidget* place, WebKitWebView* view);
  ~TGtkFullscreenStage() override;
  TGtkFullscreenStage(const TGtkFullscreenStage&) = delete;
  TGtkFullscreenStage& operator=(const TGtkFullscreenStage&) = delete;

  bool SkinTakesInput() const { return FFullscreen.SkinTakesInput(); }
  // The window that shows the browser now: the covering one or the skin.
  GtkWindow* ShownWindow() const { return FCover ? GTK_WINDOW(FCover) : FSkin; }

  TScreenPoint SkinOrigin() const override;
  void CoverMonitor() override;
  void BackIntoSkin(TScreenPoint origin) override;

 private:
  static gboolean OnEnter(WebKitWebView* view, gpointer self);
  static gboolean OnLeave(WebKitWebView* view, gpointer self);
  static void OnProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  static gboolean OnCoverDelete(GtkWidget* cover, GdkEvent* event, gpointer self);
  static gboolean ShowCover(gpointer self);
  // Moves the view from wherever it is into container.
  void MoveViewInto(GtkWidget* container);

  GtkWindow* FSkin;
  GtkWidget* FPlace;
  WebKitWebView* FView;
  TVideoFullscreen FFullscreen{*this};
  GtkWidget* FCover = nullptr;
  guint FShowCover = 0;
};

}  // namespace tavikon
