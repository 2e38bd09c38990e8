/*
 * Builds the window and its children once and follows its end through the "destroy" signal.
 * OnDestroy records that GTK has taken the window down and ends the running main loop. The
 * destructor reads that flag to tell whether the window must still be destroyed, and then drops
 * the reference taken in the constructor.
 */
#include "platform/gtk/MainWindow.h"

namespace tavikon {
namespace {

// A plain dark face until the skin covers it, and the thin bar of a save.
constexpr char kStyle[] =
    "window.tavikon-main { background-color: #0b1d3f; }\n"
    "progressbar.tavikon-progress trough, progressbar.tavikon-progress progress "
    "{ min-height: 6px; border-radius: 3px; }\n";

// The style belongs to the whole screen, so a further window must not add it again.
void ApplyStyle() {
  static bool applied = false;
  if (applied) return;
  applied = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace

// FWindow is declared before FTitle and FMessageBox, so it is already set when they are built from
// it.
TGtkMainWindow::TGtkMainWindow(std::string programFolderUtf8)
    : FWindow(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))),
      FLayout(gtk_fixed_new()),
      FTitle(FWindow),
      FMessageBox(FWindow) {
  // Held so that the services above stay valid after the window is closed.
  g_object_ref(FWindow);
  ApplyStyle();
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(FWindow)), "tavikon-main");
  gtk_window_set_decorated(FWindow, FALSE);
  gtk_window_set_resizable(FWindow, FALSE);
  g_signal_connect(FWindow, "destroy", G_CALLBACK(OnDestroy), this);
  gtk_container_add(GTK_CONTAINER(FWindow), FLayout);
  gtk_widget_set_size_request(FLayout, 548, 400);

  FWeber = std::make_unique<TWebKitBrowser>(std::move(programFolderUtf8), FMessageBox);
  gtk_widget_set_size_request(FWeber->Widget(), 545, 301);
  gtk_fixed_put(GTK_FIXED(FLayout), FWeber->Widget(), 2, 80);

  GtkWidget* bar = gtk_progress_bar_new();
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "tavikon-progress");
  gtk_widget_set_size_request(bar, 538, 6);
  // The browser ends at y = 80 + 301 = 381; the bar starts 6 pixels lower and ends at 393 of 400.
  gtk_fixed_put(GTK_FIXED(FLayout), bar, 6, 387);
  FProgressBar1 = std::make_unique<TGtkProgressBar>(GTK_PROGRESS_BAR(bar));
}

TGtkMainWindow::~TGtkMainWindow() {
  // Disconnected first, so that destroying the window here does not reach OnDestroy and quit a
  // main loop still running.
  g_signal_handlers_disconnect_by_data(FWindow, this);
  if (!FClosed) gtk_widget_destroy(GTK_WIDGET(FWindow));
  g_object_unref(FWindow);
}

void TGtkMainWindow::SetSize(int width, int height) {
  // The window does not resize by hand; its layout decides its size.
  gtk_widget_set_size_request(FLayout, width, height);
  gtk_window_resize(FWindow, width, height);
}

void TGtkMainWindow::ShowCentred() {
  gtk_window_set_position(FWindow, GTK_WIN_POS_CENTER);
  gtk_widget_show_all(GTK_WIDGET(FWindow));
}

void TGtkMainWindow::OnDestroy(GtkWidget*, gpointer self) {
  static_cast<TGtkMainWindow*>(self)->FClosed = true;
  // The window can be closed before gtk_main starts, when the level is 0 and there is no loop to
  // quit.
  if (gtk_main_level() > 0) gtk_main_quit();
}

}  // namespace tavikon
