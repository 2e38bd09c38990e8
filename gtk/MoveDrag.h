#pragma once
// Moves a window with the mouse from a left press until the button is
// released, then runs what comes after the press.
//
// Where the window manager moves windows (_NET_WM_MOVERESIZE), GTK's
// move-drag hands the drag to it and returns at once, and the release goes
// to the window manager: the end of the drag is told by the button state.
// Without such a window manager (a bare X server), GDK's own substitute
// misses a release that comes before it has grabbed the pointer and then
// moves the window at the next motion; so the window follows the pointer
// here instead, until the button is up.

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
  void Released();
  // Drops a running drag's continuation, as when the window goes.
  void Abandon();

 private:
  static gboolean Poll(gpointer self);
  // Where the pointer is on the screen, and whether the left button is held.
  bool PointerState(int& x, int& y) const;
  void Finish();

  GtkWindow* FWindow;
  GdkDevice* FPointer = nullptr;
  guint FPoll = 0;
  // The window follows the pointer itself, from these starting points.
  bool FFollowing = false;
  int FStartPointerX = 0, FStartPointerY = 0;
  int FStartWindowX = 0, FStartWindowY = 0;
  std::function<void()> FAfterRelease;
};

}  // namespace tavikon
