#include "platform/gtk/MoveDrag.h"

#include <utility>

namespace tavikon {
namespace {

// How often the button state is looked at while a drag runs.
constexpr guint kPollMs = 15;

}  // namespace

TMoveDrag::~TMoveDrag() { Abandon(); }

void TMoveDrag::Begin(const GdkEventButton& press, std::function<void()> afterRelease) {
  Abandon();
  FPointer = gdk_event_get_device(reinterpret_cast<const GdkEvent*>(&press));
  FAfterRelease = std::move(afterRelease);
  gtk_window_begin_move_drag(FWindow, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
  FPoll = g_timeout_add(kPollMs, Poll, this);
}

void TMoveDrag::Abandon() {
  if (FPoll != 0) g_source_remove(FPoll);
  FPoll = 0;
  FAfterRelease = nullptr;
}

gboolean TMoveDrag::Poll(gpointer self) {
  auto* drag = static_cast<TMoveDrag*>(self);
  if (drag->ButtonHeld()) return G_SOURCE_CONTINUE;
  // The source ends here; Finish must not remove it a second time.
  drag->FPoll = 0;
  drag->Finish();
  return G_SOURCE_REMOVE;
}

bool TMoveDrag::ButtonHeld() const {
  if (FPointer == nullptr) return false;
  GdkModifierType state = static_cast<GdkModifierType>(0);
  gdk_window_get_device_position(gdk_get_default_root_window(), FPointer, nullptr, nullptr, &state);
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
