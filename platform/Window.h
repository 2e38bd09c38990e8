#pragma once
// The main window as the window logic sees it. The GTK layer implements it;
// tests replace it with a recording fake.

namespace tavikon {

class IWindow {
 public:
  virtual ~IWindow() = default;
  // The outer size in pixels; the window has no border, so it is also the
  // client size.
  virtual void SetSize(int width, int height) = 0;
};

}  // namespace tavikon
