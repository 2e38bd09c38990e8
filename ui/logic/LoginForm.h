#pragma once
// The splash window shown at start-up: it stays on top for three seconds,
// then fades out and goes away without ending the program.

#include "ui/logic/TranForm.h"

namespace tavikon {

// The splash window as its logic sees it. The GTK layer implements it.
class ISplashWindow : public ILayeredWindow {
 public:
  // Puts the window above all others, the main window included.
  virtual void KeepAbove() = 0;
  virtual void StopTimer() = 0;
  virtual void Hide() = 0;
  // Destroys the window once the running event handler has returned;
  // nothing may touch the splash after this.
  virtual void Release() = 0;
};

class TLoginForm {
 public:
  // How long the splash stays before it fades, counted from its creation.
  static constexpr int kTimer1Interval = 3000;  // milliseconds

  // Makes the window layered and fully opaque before it is first shown.
  explicit TLoginForm(ISplashWindow& window);

  void FormShow();
  // The timer's only event: stop the timer, fade out, hide, release.
  void Timer1Timer();
  // Steps the opacity from 255 down to 5 by 10, 26 values, without pause:
  // the window is hidden right after, at 5, and never reaches 0.
  void FadeOut();

 private:
  ISplashWindow& FWindow;
  TTranForm FTranForm1;
};

}  // namespace tavikon
