#include "gtk/MainWindow.h"

#include <cmath>
#include <optional>

#include <gdk/gdkx.h>

#include "gtk/LinkDrop.h"
#include "gtk/Resources.h"

namespace tavikon {
namespace {

// The face under the skin, which shows only before the skin is painted; the
// thin bar of a save; the font of the hidden filter controls.
constexpr char kStyle[] =
    "window.tavikon-main { background-color: #0b1d3f; }\n"
    "progressbar.tavikon-progress trough, progressbar.tavikon-progress progress "
    "{ min-height: 6px; border-radius: 3px; }\n"
    ".tavikon-filter { font: 12px \"SimSun\", \"WenQuanYi Micro Hei\"; color: navy; }\n";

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

GtkWidget* Widget(GtkBuilder* builder, const char* name) {
  return GTK_WIDGET(gtk_builder_get_object(builder, name));
}

std::optional<TMouseButton> ButtonOf(const GdkEventButton& event) {
  switch (event.button) {
    case GDK_BUTTON_PRIMARY: return TMouseButton::Left;
    case GDK_BUTTON_MIDDLE: return TMouseButton::Middle;
    case GDK_BUTTON_SECONDARY: return TMouseButton::Right;
    default: return std::nullopt;
  }
}

}  // namespace

TGtkMainWindow::TGtkMainWindow(std::string programFolderUtf8, const std::string& browserDataUtf8)
    : FBuilder(BuilderFromResource("MainForm.ui")),
      FWindow(GTK_WINDOW(gtk_builder_get_object(FBuilder, "MainForm"))),
      FLayout(Widget(FBuilder, "Layout")),
      FImage1(Widget(FBuilder, "Image1")),
      FTitle(FWindow),
      FMessageBox(FWindow),
      FSaveDialog1(FWindow),
      FMoveDrag(FWindow) {
  // Held so that the services above stay valid after the window is closed.
  g_object_ref(FWindow);
  ApplyStyle();
  g_signal_connect(FWindow, "destroy", G_CALLBACK(OnDestroy), this);

  ShowSvgPicture(FImage1, "skin.svg");
  g_signal_connect(FImage1, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(FImage1, "button-release-event", G_CALLBACK(OnButton), this);

  FWeber = std::make_unique<TWebKitBrowser>(std::move(programFolderUtf8), FMessageBox, browserDataUtf8);
  GtkWidget* weberPlace = Widget(FBuilder, "Weber");
  gtk_box_pack_start(GTK_BOX(weberPlace), FWeber->Widget(), TRUE, TRUE, 0);
  gtk_widget_show(FWeber->Widget());
  AcceptLinkDrops(FWeber->Widget(), weberPlace,
                  [this](const std::string& address) { RunHandler([&] { FWeber->Navigate(address); }); });

  FProgressBar1Widget = Widget(FBuilder, "ProgressBar1");
  FProgressBar1 = std::make_unique<TGtkProgressBar>(GTK_PROGRESS_BAR(FProgressBar1Widget));
  FFullscreen = std::make_unique<TGtkFullscreenStage>(FWindow, GTK_FIXED(FLayout), weberPlace,
                                                      WEBKIT_WEB_VIEW(FWeber->Widget()));
  FPopupMenu1 = std::make_unique<TGtkPopupMenu>(FBuilder, GTK_WIDGET(FWindow));
  FFilterControls = std::make_unique<TGtkFilterControls>(FBuilder, *FPopupMenu1);
}

TGtkMainWindow::~TGtkMainWindow() {
  FMoveDrag.Abandon();
  FFullscreen.reset();
  FFilterControls.reset();
  FPopupMenu1.reset();
  g_signal_handlers_disconnect_by_data(FWindow, this);
  g_signal_handlers_disconnect_by_data(FImage1, this);
  if (!FClosed) gtk_widget_destroy(GTK_WIDGET(FWindow));
  g_object_unref(FWindow);
  g_object_unref(FBuilder);
}

void TGtkMainWindow::SetOnMenuItemClick(TGtkPopupMenu::TClickHandler handler) {
  FPopupMenu1->SetOnClick([this, handler = std::move(handler)](TMenuItemId id) {
    RunHandler([&] { handler(id); });
  });
}

void TGtkMainWindow::SetSize(int width, int height) {
  // The window does not resize by hand; its layout decides its size.
  gtk_widget_set_size_request(FLayout, width, height);
  gtk_widget_set_size_request(FImage1, width, height);
  gtk_window_resize(FWindow, width, height);
}

void TGtkMainWindow::ShowCentred() {
  gtk_window_set_position(FWindow, GTK_WIN_POS_CENTER);
  gtk_widget_show(GTK_WIDGET(FWindow));
}

void TGtkMainWindow::Present() {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(FWindow));
  // The request comes from another program (a second start, a click on a
  // notice), not from input to this one: the time of now stands for the
  // user's, or a window manager that keeps windows from stealing the focus
  // would only mark the window.
  if (window && gtk_get_current_event_time() == GDK_CURRENT_TIME && GDK_IS_X11_WINDOW(window)) {
    gtk_window_present_with_time(FWindow, gdk_x11_get_server_time(window));
  } else {
    gtk_window_present(FWindow);
  }
}

int TGtkMainWindow::Left() const { return WindowOrigin(FWindow).x; }

int TGtkMainWindow::Top() const { return WindowOrigin(FWindow).y; }

void TGtkMainWindow::BeginMoveDrag(std::function<void()> afterRelease) {
  FMoveDrag.Begin(FPress, [this, afterRelease = std::move(afterRelease)] { RunHandler(afterRelease); });
}

void TGtkMainWindow::Minimize() { gtk_window_iconify(FWindow); }

void TGtkMainWindow::Close() { gtk_window_close(FWindow); }

void TGtkMainWindow::PopupMenuAtPointer() { FPopupMenu1->PopupAtPointer(); }

void TGtkMainWindow::PopupMenuAt(int x, int y) { FPopupMenu1->PopupAt(x, y); }

void TGtkMainWindow::OnDestroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<TGtkMainWindow*>(self);
  window->FClosed = true;
  window->FMoveDrag.Abandon();
  if (gtk_main_level() > 0) gtk_main_quit();
}

gboolean TGtkMainWindow::OnButton(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<TGtkMainWindow*>(self);
  std::optional<TMouseButton> button = ButtonOf(*event);
  if (!button) return FALSE;
  // A press that was on its way when the browser left for the full screen.
  if (!window->FFullscreen->SkinTakesInput()) return TRUE;
  const int x = static_cast<int>(std::floor(event->x));
  const int y = static_cast<int>(std::floor(event->y));
  // The bar lies above the skin but has no window of its own to take its
  // presses: they are nobody's. Weber has one and takes its own.
  GtkAllocation bar;
  gtk_widget_get_allocation(window->FProgressBar1Widget, &bar);
  if (x >= bar.x && x < bar.x + bar.width && y >= bar.y && y < bar.y + bar.height) return TRUE;
  if (event->type == GDK_BUTTON_PRESS) {
    if (*button == TMouseButton::Left) window->FPress = *event;
    window->RunHandler([&] {
      if (window->FOnMouseDown) window->FOnMouseDown(*button, x, y);
    });
  } else if (event->type == GDK_BUTTON_RELEASE) {
    // The drag did not take the pointer: the release came here.
    if (*button == TMouseButton::Left) window->FMoveDrag.Released();
    window->RunHandler([&] {
      if (window->FOnMouseUp) window->FOnMouseUp(*button);
    });
  }
  // Double and triple presses come on top of the presses themselves.
  return TRUE;
}

void TGtkMainWindow::RunHandler(const std::function<void()>& handler) { tavikon::RunHandler(FMessageBox, handler); }

}  // namespace tavikon
