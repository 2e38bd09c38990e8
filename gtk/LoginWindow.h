#pragma once
// The splash window LoginForm on screen, built from LoginForm.ui: it shows
// its picture above every other window, fades out when its timer fires
// three seconds after its creation, and goes away without ending the
// program. Its logic is TLoginForm; this is the window that logic drives.

#include <gtk/gtk.h>

#include <memory>

#include "ui/logic/LoginForm.h"

namespace tavikon {

class TGtkLoginForm : public ISplashWindow {
 public:
  // Creates the window, translucent-capable and opaque, and starts Timer1.
  TGtkLoginForm();
  // Destroys the window if the timer has not done so yet.
  ~TGtkLoginForm() override;
  TGtkLoginForm(const TGtkLoginForm&) = delete;
  TGtkLoginForm& operator=(const TGtkLoginForm&) = delete;

  // Shows the splash and returns once it has been painted, so that it is on
  // screen while the main window is built.
  void ShowAndPaint();
  GtkWindow* Window() const { return FWindow; }

  void MakeLayered() override;
  void SetOpacity(unsigned char alpha) override;
  void KeepAbove() override;
  void StopTimer() override;
  void Hide() override;
  void Release() override;

 private:
  static gboolean OnTimer(gpointer self);
  static gboolean OnDestroyLater(gpointer self);

  GtkWindow* FWindow = nullptr;
  guint FTimer1 = 0;
  guint FDestroyLater = 0;
  bool FPainted = false;
  std::unique_ptr<TLoginForm> FForm;
};

}  // namespace tavikon
