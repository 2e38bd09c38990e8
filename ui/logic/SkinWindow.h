#pragma once
// The main window as the skin's press handler and the command links see it.
// The GTK layer implements it; tests replace it with a recording fake.

#include <functional>

namespace tavikon {

class ISkinWindow {
 public:
  virtual ~ISkinWindow() = default;
  // Lets the window follow the mouse until the left button goes up, then
  // runs `afterRelease` once (also when the mouse never moved). It may throw
  // TError; the caller shows the text, as for any event handler.
  virtual void BeginMoveDrag(std::function<void()> afterRelease) = 0;
  // Minimises the whole program to its taskbar button.
  virtual void Minimize() = 0;
  // Closes the main window, which ends the program.
  virtual void Close() = 0;
  // Opens the popup menu at the mouse cursor.
  virtual void PopupMenuAtPointer() = 0;
  // Opens the popup menu with its top-left corner at a screen point.
  virtual void PopupMenuAt(int x, int y) = 0;
};

}  // namespace tavikon
