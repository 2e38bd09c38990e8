#pragma once
// The main window on screen, built from its description MainForm.ui: a
// borderless window whose face is the skin Image1, with the browser Weber,
// the progress bar ProgressBar1, the hidden filter controls, the popup menu
// PopupMenu1 and the save dialog SaveDialog1, and the services the window
// logic uses. Presses on the skin and menu choices go to the handlers set
// here; an error escaping a handler is shown in a message box. Closing the
// window ends gtk_main.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "pages/CommandTarget.h"
#include "platform/Window.h"
#include "gtk/FilterControls.h"
#include "gtk/FullscreenStage.h"
#include "gtk/GtkShell.h"
#include "gtk/MoveDrag.h"
#include "gtk/PopupMenu.h"
#include "gtk/SaveDialog.h"
#include "gtk/WebKitBrowser.h"
#include "ui/logic/SkinPress.h"
#include "ui/logic/SkinWindow.h"

namespace tavikon {

class TGtkMainWindow : public IWindow, public IWindowPosition, public ISkinWindow {
 public:
  using TMouseDownHandler = std::function<void(TMouseButton button, int x, int y)>;
  using TMouseUpHandler = std::function<void(TMouseButton button)>;

  // Builds the window hidden, at the size of its layout (548 x 400). Its
  // browser keeps the sites' cookies and storage in browserDataUtf8 (see
  // TWebKitBrowser).
  explicit TGtkMainWindow(std::string programFolderUtf8, const std::string& browserDataUtf8 = "");
  ~TGtkMainWindow() override;
  TGtkMainWindow(const TGtkMainWindow&) = delete;
  TGtkMainWindow& operator=(const TGtkMainWindow&) = delete;

  GtkWindow* Window() const { return FWindow; }
  TWebKitBrowser& Weber() { return *FWeber; }
  TGtkProgressBar& ProgressBar1() { return *FProgressBar1; }
  TGtkTitle& Title() { return FTitle; }
  TGtkMessageBox& MessageBox() { return FMessageBox; }
  TGtkSaveDialog& SaveDialog1() { return FSaveDialog1; }
  TGtkSound& Sound() { return FSound; }
  TGtkFilterControls& FilterControls() { return *FFilterControls; }
  TGtkPopupMenu& PopupMenu1() { return *FPopupMenu1; }

  // Image1's presses, in client pixels, and releases.
  void SetOnImage1MouseDown(TMouseDownHandler handler) { FOnMouseDown = std::move(handler); }
  void SetOnImage1MouseUp(TMouseUpHandler handler) { FOnMouseUp = std::move(handler); }
  // N1, DS1 to DS9 chosen.
  void SetOnMenuItemClick(TGtkPopupMenu::TClickHandler handler);

  void SetSize(int width, int height) override;
  // Shows the window centred on the screen.
  void ShowCentred();
  // Brings the window to the front, restored and focused.
  void Present();

  // Where the window lies on the screen.
  int Left() const override;
  int Top() const override;

  // Follows the mouse from the press being handled until the left button
  // is up; the continuation's errors are shown like a handler's.
  void BeginMoveDrag(std::function<void()> afterRelease) override;
  void Minimize() override;
  void Close() override;
  void PopupMenuAtPointer() override;
  void PopupMenuAt(int x, int y) override;

 private:
  static void OnDestroy(GtkWidget* widget, gpointer self);
  static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self);
  void RunHandler(const std::function<void()>& handler);

  GtkBuilder* FBuilder;
  GtkWindow* FWindow;
  GtkWidget* FLayout;
  GtkWidget* FImage1;
  GtkWidget* FProgressBar1Widget;
  bool FClosed = false;
  TGtkTitle FTitle;
  TGtkMessageBox FMessageBox;
  TGtkSaveDialog FSaveDialog1;
  TGtkSound FSound;
  std::unique_ptr<TWebKitBrowser> FWeber;
  // Weber filling the monitor when its page asks.
  std::unique_ptr<TGtkFullscreenStage> FFullscreen;
  std::unique_ptr<TGtkProgressBar> FProgressBar1;
  std::unique_ptr<TGtkPopupMenu> FPopupMenu1;
  std::unique_ptr<TGtkFilterControls> FFilterControls;
  TMoveDrag FMoveDrag;
  // The left press a drag starts from.
  GdkEventButton FPress{};
  TMouseDownHandler FOnMouseDown;
  TMouseUpHandler FOnMouseUp;
};

}  // namespace tavikon
