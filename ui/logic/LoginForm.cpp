#include "ui/logic/LoginForm.h"

namespace tavikon {

TLoginForm::TLoginForm(ISplashWindow& window) : FWindow(window), FTranForm1(window) {
  // A layered window stays invisible until an opacity is applied once.
  FTranForm1.SetAlphaValue(255);
}

void TLoginForm::FormShow() { FWindow.KeepAbove(); }

void TLoginForm::Timer1Timer() {
  FWindow.StopTimer();
  FadeOut();
  FWindow.Hide();
  FWindow.Release();
}

void TLoginForm::FadeOut() {
  for (int alpha = 255; alpha >= 1; alpha -= 10) FTranForm1.SetAlphaValue(alpha);
}

}  // namespace tavikon
