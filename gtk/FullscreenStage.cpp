#include "gtk/FullscreenStage.h"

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

TGtkFullscreenStage::TGtkFullscreenStage(GtkWindow* skin, GtkWidget* place, WebKitWebView* view)
    : FSkin(skin), FPlace(place), FView(view) {
  g_signal_connect(FView, "enter-fullscreen", G_CALLBACK(OnEnter), this);
  g_signal_connect(FView, "leave-fullscreen", G_CALLBACK(OnLeave), this);
  g_signal_connect(FView, "web-process-terminated", G_CALLBACK(OnProcessEnded), this);
}

TGtkFullscreenStage::~TGtkFullscreenStage() {
  g_signal_handlers_disconnect_by_data(FView, this);
  if (FShowCover) g_source_remove(FShowCover);
  // The skin may be gone already; the view is left to its owner.
  if (FCover) {
    gtk_container_remove(GTK_CONTAINER(FCover), GTK_WIDGET(FView));
    gtk_widget_destroy(FCover);
  }
}

TScreenPoint TGtkFullscreenStage::SkinOrigin() const {
  GdkPoint origin = WindowOrigin(FSkin);
  return {origin.x, origin.y};
}

void TGtkFullscreenStage::CoverMonitor() {
  const GdkRectangle area = MonitorArea(FSkin);
  FCover = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* cover = GTK_WINDOW(FCover);
  // The taskbar shows the program's title for it.
  gtk_window_set_title(cover, gtk_window_get_title(FSkin));
  gtk_window_set_decorated(cover, FALSE);
  gtk_style_context_add_class(gtk_widget_get_style_context(FCover), "tavikon-cover");
  gtk_window_move(cover, area.x, area.y);
  gtk_window_set_default_size(cover, area.width, area.height);
  MoveViewInto(FCover);
  gtk_window_fullscreen(cover);
  g_signal_connect(FCover, "delete-event", G_CALLBACK(OnCoverDelete), this);
  FShowCover = g_idle_add(ShowCover, this);
}

gboolean TGtkFullscreenStage::ShowCover(gpointer self) {
  auto* stage = static_cast<TGtkFullscreenStage*>(self);
  stage->FShowCover = 0;
  gtk_widget_show(stage->FCover);
  gtk_window_present(GTK_WINDOW(stage->FCover));
  gtk_widget_grab_focus(GTK_WIDGET(stage->FView));
  gtk_widget_hide(GTK_WIDGET(stage->FSkin));
  return G_SOURCE_REMOVE;
}

void TGtkFullscreenStage::BackIntoSkin(TScreenPoint origin) {
  if (FShowCover) g_source_remove(FShowCover);
  FShowCover = 0;
  MoveViewInto(FPlace);
  gtk_widget_destroy(FCover);
  FCover = nullptr;
  gtk_window_move(FSkin, origin.X, origin.Y);
  gtk_widget_show(GTK_WIDGET(FSkin));
  gtk_window_present(FSkin);
  gtk_widget_grab_focus(GTK_WIDGET(FView));
}

void TGtkFullscreenStage::MoveViewInto(GtkWidget* container) {
  GtkWidget* view = GTK_WIDGET(FView);
  GtkWidget* parent = gtk_widget_get_parent(view);
  if (parent == container) return;
  g_object_ref(view);
  if (parent) gtk_container_remove(GTK_CONTAINER(parent), view);
  if (GTK_IS_BOX(container)) {
    gtk_box_pack_start(GTK_BOX(container), view, TRUE, TRUE, 0);
  } else {
    gtk_container_add(GTK_CONTAINER(container), view);
  }
  g_object_unref(view);
}

gboolean TGtkFullscreenStage::OnEnter(WebKitWebView*, gpointer self) {
  static_cast<TGtkFullscreenStage*>(self)->FFullscreen.Enter();
  // WebKit goes on to make the view's window, now the covering one,
  // fullscreen.
  return FALSE;
}

gboolean TGtkFullscreenStage::OnLeave(WebKitWebView*, gpointer self) {
  static_cast<TGtkFullscreenStage*>(self)->FFullscreen.Leave();
  return FALSE;
}

void TGtkFullscreenStage::OnProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
  static_cast<TGtkFullscreenStage*>(self)->FFullscreen.Leave();
}

gboolean TGtkFullscreenStage::OnCoverDelete(GtkWidget*, GdkEvent*, gpointer self) {
  // Closed by the window manager: the page leaves fullscreen, and the skin
  // comes back as after Esc.
  auto* stage = static_cast<TGtkFullscreenStage*>(self);
  webkit_web_view_evaluate_javascript(stage->FView, "document.exitFullscreen()", -1, "tavikon-fullscreen", nullptr,
                                      nullptr, nullptr, nullptr);
  return TRUE;
}

}  // namespace tavikon
