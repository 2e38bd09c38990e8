#include "gtk/MoveDrag.h"

#include <utility>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace tavikon {
namespace {

// How often the pointer is looked at while a drag runs.
constexpr guint kPollMs = 15;

// Whether something outside the program moves the window for GTK.
bool WindowManagerMoves(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  if (GDK_IS_X11_SCREEN(screen))
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_MOVERESIZE"));
#else
  (void)window;
#endif
  return true;
}

}  // namespace

TMoveDrag::~TMoveDrag() { Abandon(); }

void TMoveDrag::Begin(const GdkEventButton& press, std::function<void()> afterRelease) {
  Abandon();
  FPointer = gdk_event_get_device(reinterpret_cast<const GdkEvent*>(&press));
  FAfterRelease = std::move(afterRelease);
  FFollowing = !WindowManagerMoves(FWindow);
  if (FFollowing) {
    FStartPointerX = static_cast<int>(press.x_root);
    FStartPointerY = static_cast<int>(press.y_root);
    gtk_window_get_position(FWindow, &FStartWindowX, &FStartWindowY);
  } else {
    gtk_window_begin_move_drag(FWindow, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                               static_cast<gint>(press.y_root), press.time);
  }
  FPoll = g_timeout_add(kPollMs, Poll, this);
}

void TMoveDrag::Released() {
  if (FPoll == 0) return;
  // The last stretch of the move before the button came up.
  int x = 0, y = 0;
  PointerState(x, y);
  if (FFollowing)
    gtk_window_move(FWindow, FStartWindowX + x - FStartPointerX, FStartWindowY + y - FStartPointerY);
  Finish();
}

void TMoveDrag::Abandon() {
  if (FPoll != 0) g_source_remove(FPoll);
  FPoll = 0;
  FAfterRelease = nullptr;
}

gboolean TMoveDrag::Poll(gpointer self) {
  auto* drag = static_cast<TMoveDrag*>(self);
  int x = 0, y = 0;
  const bool held = drag->PointerState(x, y);
  if (drag->FFollowing)
    gtk_window_move(drag->FWindow, drag->FStartWindowX + x - drag->FStartPointerX,
                    drag->FStartWindowY + y - drag->FStartPointerY);
  if (held) return G_SOURCE_CONTINUE;
  // The source ends here; Finish must not remove it a second time.
  drag->FPoll = 0;
  drag->Finish();
  return G_SOURCE_REMOVE;
}

bool TMoveDrag::PointerState(int& x, int& y) const {
  if (FPointer == nullptr) return false;
  GdkModifierType state = static_cast<GdkModifierType>(0);
  gdk_window_get_device_position(gdk_get_default_root_window(), FPointer, &x, &y, &state);
  return (state & GDK_BUTTON1_MASK) != 0;
}

void TMoveDrag::Finish() {
  if (FPoll != 0) g_source_remove(FPoll);
  FPoll = 0;
  // Taken out first: the continuation may close the window and end this.
  std::function<void()> afterRelease = std::exchange(FAfterRelease, nullptr);
  if (afterRelease) afterRelease();
}

}  // namespace tavikon
