#pragma once
// The window services of platform/Shell.h over GTK: the application title is
// the main window's title, message boxes are modal GtkMessageDialogs over the
// main window, the progress bar is a GtkProgressBar, the beep is the
// display's bell.

#include <gtk/gtk.h>

#include <functional>

#include "platform/Shell.h"
#include "platform/Sound.h"

namespace tavikon {

// Runs an event handler of a window. An error that escapes it is shown in
// `report` with its own text, the application's standard error report: no
// exception may cross back into GTK.
void RunHandler(IMessageBox& report, const std::function<void()>& handler);

// A top-level window's top-left corner on the screen: its frame's, once it
// has been shown, else where it is to go.
GdkPoint WindowOrigin(GtkWindow* window);

class TGtkTitle : public ITitle {
 public:
  explicit TGtkTitle(GtkWindow* window) : FWindow(window) {}
  void SetTitle(const std::string& textUtf8) override;

 private:
  GtkWindow* FWindow;
};

class TGtkMessageBox : public IMessageBox {
 public:
  // Boxes are centred over parent and carry its title, the application
  // title, as their caption unless a caption is given.
  explicit TGtkMessageBox(GtkWindow* parent) : FParent(parent) {}
  void ShowError(const std::string& textUtf8) override;
  void ShowMessage(const std::string& textUtf8) override;
  TAnswer AskYesNo(const std::string& captionUtf8, const std::string& textUtf8) override;

 private:
  // Runs one modal box to its end and returns the button that closed it.
  // The default button, when there is one, is the one Enter presses.
  int Run(GtkMessageType type, GtkButtonsType buttons, const std::string& captionUtf8,
          const std::string& textUtf8, GtkResponseType defaultResponse = GTK_RESPONSE_NONE);

  GtkWindow* FParent;
};

class TGtkProgressBar : public IProgressBar {
 public:
  explicit TGtkProgressBar(GtkProgressBar* bar) : FBar(bar) {}
  void SetRange(int64_t min, int64_t max) override;
  void SetPosition(int64_t position) override;
  void Pulse() override;

 private:
  // Shows FPosition within the range; a position outside it is shown at the
  // nearer end, as a bar cannot run over.
  void Update();

  GtkProgressBar* FBar;
  int64_t FMin = 0;
  int64_t FMax = 100;
  int64_t FPosition = 0;
};

class TGtkSound : public ISound {
 public:
  void Beep() override;
};

}  // namespace tavikon
