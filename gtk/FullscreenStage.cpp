#include "gtk/FullscreenStage.h"

#include <gdk/gdkx.h>

#include "gtk/GtkShell.h"

namespace tavikon {
namespace {

// The monitor the window lies on, or the display's first one.
GdkRectangle MonitorArea(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = shown ? gdk_display_get_monitor_at_window(display, shown) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  return area;
}

}  // namespace

TGtkFullscreenStage::TGtkFullscreenStage(GtkWindow* skin, GtkFixed* layout, GtkWidget* place, WebKitWebView* view)
    : FSkin(skin), FLayout(layout), FPlace(place), FView(view) {
  g_signal_connect(FView, "enter-fullscreen", G_CALLBACK(OnEnter), this);
  g_signal_connect(FView, "leave-fullscreen", G_CALLBACK(OnLeave), this);
  g_signal_connect(FView, "web-process-terminated", G_CALLBACK(OnProcessEnded), this);
}

TGtkFullscreenStage::~TGtkFullscreenStage() { g_signal_handlers_disconnect_by_data(FView, this); }

TScreenPoint TGtkFullscreenStage::SkinOrigin() const {
  GdkPoint origin = WindowOrigin(FSkin);
  return {origin.x, origin.y};
}

bool TGtkFullscreenStage::ManagerMakesFullscreen() const {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(FSkin));
  if (!GDK_IS_X11_SCREEN(screen)) return true;
  return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN"));
}

void TGtkFullscreenStage::CoverMonitor() {
  const GdkRectangle area = MonitorArea(FSkin);
  gtk_widget_get_size_request(GTK_WIDGET(FLayout), &FLayoutSize.width, &FLayoutSize.height);
  gtk_widget_get_size_request(FPlace, &FPlaceArea.width, &FPlaceArea.height);
  gtk_container_child_get(GTK_CONTAINER(FLayout), FPlace, "x", &FPlaceArea.x, "y", &FPlaceArea.y, nullptr);
  gtk_fixed_move(FLayout, FPlace, 0, 0);
  gtk_widget_set_size_request(FPlace, area.width, area.height);
  gtk_widget_set_size_request(GTK_WIDGET(FLayout), area.width, area.height);
  gtk_window_set_resizable(FSkin, TRUE);
  ChangeFullscreen(true, area);
  gtk_widget_grab_focus(GTK_WIDGET(FView));
}

void TGtkFullscreenStage::BackIntoSkin(TScreenPoint origin) {
  gtk_fixed_move(FLayout, FPlace, FPlaceArea.x, FPlaceArea.y);
  gtk_widget_set_size_request(FPlace, FPlaceArea.width, FPlaceArea.height);
  gtk_widget_set_size_request(GTK_WIDGET(FLayout), FLayoutSize.width, FLayoutSize.height);
  gtk_window_set_resizable(FSkin, FALSE);
  ChangeFullscreen(false, {origin.X, origin.Y, FLayoutSize.width, FLayoutSize.height});
}

void TGtkFullscreenStage::ChangeFullscreen(bool fullscreen, const GdkRectangle& area) {
  // WebKit goes on when the window's state says fullscreen (or no longer
  // does). A window manager changes the state; without one, a window that is
  // off the screen takes the new state at once, so the window leaves the
  // screen for the change and comes back over area.
  const bool byManager = ManagerMakesFullscreen();
  const bool shown = gtk_widget_get_visible(GTK_WIDGET(FSkin));
  if (!byManager && shown) gtk_widget_hide(GTK_WIDGET(FSkin));
  if (fullscreen) {
    gtk_window_fullscreen(FSkin);
  } else {
    gtk_window_unfullscreen(FSkin);
  }
  // With a window manager, where the window goes back to.
  if (!byManager || !fullscreen) {
    gtk_window_resize(FSkin, area.width, area.height);
    gtk_window_move(FSkin, area.x, area.y);
  }
  if (!byManager && shown) gtk_window_present(FSkin);
}

gboolean TGtkFullscreenStage::OnEnter(WebKitWebView*, gpointer self) {
  static_cast<TGtkFullscreenStage*>(self)->FFullscreen.Enter();
  // WebKit goes on to ask for the window to be fullscreen.
  return FALSE;
}

gboolean TGtkFullscreenStage::OnLeave(WebKitWebView*, gpointer self) {
  static_cast<TGtkFullscreenStage*>(self)->FFullscreen.Leave();
  return FALSE;
}

void TGtkFullscreenStage::OnProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  static_cast<TGtkFullscreenStage*>(self)->FFullscreen.Leave();
}

}  // namespace tavikon
