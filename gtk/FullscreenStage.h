#pragma once
// The browser filling the monitor when its page asks for fullscreen
// (ui/logic/VideoFullscreen.h), over GTK: the skin window itself becomes
// the monitor's size, and the browser is laid over the whole of it, above
// the skin's picture, bar and the window that takes the skin's presses. On
// leaving, the browser gets its place and size in the skin back, and the
// window its size and place. The web view never leaves its window: WebKit's
// drawing of a video does not survive the view moving to another window.
//
// WebKit asks the view's window to go fullscreen (and back) once the
// enter-fullscreen (leave-fullscreen) signal has run, unless it already is
// (no longer is), and goes on when the window's state says so. A window
// manager that knows fullscreen (_NET_WM_STATE_FULLSCREEN) changes that
// state; without one (a bare X server) the window leaves the screen for a
// moment, which changes its state at once, and comes back moved and sized
// over the monitor (or back at the skin's place and size).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "ui/logic/VideoFullscreen.h"

namespace tavikon {

class TGtkFullscreenStage : public IFullscreenStage {
 public:
  // layout is the skin's fixed layout, place the container in it that holds
  // view.
  TGtkFullscreenStage(GtkWindow* skin, GtkFixed* layout, GtkWidget* place, WebKitWebView* view);
  ~TGtkFullscreenStage() override;
  TGtkFullscreenStage(const TGtkFullscreenStage&) = delete;
  TGtkFullscreenStage& operator=(const TGtkFullscreenStage&) = delete;

  bool SkinTakesInput() const { return FFullscreen.SkinTakesInput(); }

  TScreenPoint SkinOrigin() const override;
  void CoverMonitor() override;
  void BackIntoSkin(TScreenPoint origin) override;

 private:
  static gboolean OnEnter(WebKitWebView* view, gpointer self);
  static gboolean OnLeave(WebKitWebView* view, gpointer self);
  static void OnProcessEnded(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self);
  // Whether a window manager makes windows fullscreen.
  bool ManagerMakesFullscreen() const;
  // Has the window's state say fullscreen (or not) and puts the window over
  // area.
  void ChangeFullscreen(bool fullscreen, const GdkRectangle& area);

  GtkWindow* FSkin;
  GtkFixed* FLayout;
  GtkWidget* FPlace;
  WebKitWebView* FView;
  TVideoFullscreen FFullscreen{*this};
  // The skin's layout as it was: the size of the layout, and the place's
  // position and size in it.
  GdkRectangle FLayoutSize{0, 0, 0, 0};
  GdkRectangle FPlaceArea{0, 0, 0, 0};
};

}  // namespace tavikon
