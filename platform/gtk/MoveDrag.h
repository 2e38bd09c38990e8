#pragma once
// Moves a window with the mouse from a left press until the button is
// released, then runs what comes after the press. GTK's move-drag returns
// at once and the release goes to whoever moved the window (the window
// manager, or GDK's own move loop when there is none), so the end of the
// drag is told by the button state itself, or by a release that reaches the
// window when nothing took the drag over.

#include <gtk/gtk.h>

#include <functional>

namespace tavikon {

class TMoveDrag {
 public:
  explicit TMoveDrag(GtkWindow* window) : FWindow(window) {}
  ~TMoveDrag();
  TMoveDrag(const TMoveDrag&) = delete;
  TMoveDrag& operator=(const TMoveDrag&) = delete;

  // Starts moving the window from the left press `press`; `afterRelease`
  // runs once, from the main loop, when the button is up again (also when
  // the mouse never moved). A drag still running is ended first, without
  // its continuation.
  void Begin(const GdkEventButton& press, std::function<void()> afterRelease);
  // A left release reached the window itself.
  void Released() { Finish(); }
  // Drops a running drag's continuation, as when the window goes.
  void Abandon();

 private:
  static gboolean Poll(gpointer self);
  bool ButtonHeld() const;
  void Finish();

  GtkWindow* FWindow;
  GdkDevice* FPointer = nullptr;
  guint FPoll = 0;
  std::function<void()> FAfterRelease;
};

}  // namespace tavikon
