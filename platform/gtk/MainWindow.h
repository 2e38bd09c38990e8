#pragma once
// The main window on screen: a borderless GTK window whose fixed layout
// holds the browser Weber and the progress bar ProgressBar1 at their places,
// with the services the window logic uses. Closing it ends gtk_main.

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/Window.h"
#include "platform/gtk/GtkShell.h"
#include "platform/gtk/WebKitBrowser.h"

namespace tavikon {

class TGtkMainWindow : public IWindow {
 public:
  // Builds the window hidden, at the size of its layout (548 x 400).
  explicit TGtkMainWindow(std::string programFolderUtf8);
  ~TGtkMainWindow() override;
  TGtkMainWindow(const TGtkMainWindow&) = delete;
  TGtkMainWindow& operator=(const TGtkMainWindow&) = delete;

  GtkWindow* Window() const { return FWindow; }
  TWebKitBrowser& Weber() { return *FWeber; }
  TGtkProgressBar& ProgressBar1() { return *FProgressBar1; }
  TGtkTitle& Title() { return FTitle; }
  TGtkMessageBox& MessageBox() { return FMessageBox; }

  void SetSize(int width, int height) override;
  // Shows the window centred on the screen.
  void ShowCentred();

 private:
  static void OnDestroy(GtkWidget* widget, gpointer self);

  GtkWindow* FWindow;
  bool FClosed = false;
  GtkWidget* FLayout;
  TGtkTitle FTitle;
  TGtkMessageBox FMessageBox;
  std::unique_ptr<TWebKitBrowser> FWeber;
  std::unique_ptr<TGtkProgressBar> FProgressBar1;
};

}  // namespace tavikon
