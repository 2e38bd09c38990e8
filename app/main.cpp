// The program's entry point: names the application, builds the main window,
// runs its creation handler (the first scan), shows the window and runs the
// main loop until the window closes.

#include <gtk/gtk.h>

#include <exception>

#include "cache/SharedState.h"
#include "cache/WinInetLibrary.h"
#include "platform/ProgramFolder.h"
#include "platform/gtk/MainWindow.h"
#include "ui/MainForm.h"

int main(int argc, char** argv) {
  using namespace tavikon;
  // Whether the URL-cache library is there is settled once, before any window.
  ProbeWinInet();
  gtk_init(&argc, &argv);
  g_set_application_name("Tavikon");

  const std::string programFolder = ProgramFolderUtf8();
  TSharedState state;
  TGtkMainWindow window(programFolder);
  // The title is what the taskbar shows; it is there before the window is.
  window.Title().SetTitle("Tavikon");
  TMainForm form(state, window.Weber(), window.Title(), window, programFolder);
  window.Weber().SetOnBeforeNavigate([&form](const std::string& url, TNavigationOrigin origin, bool& cancel) {
    form.WeberBeforeNavigate2(url, origin, cancel);
  });
  try {
    form.FormCreate();
  } catch (const std::exception& error) {
    // The standard error report; start-up goes on with the black page.
    window.MessageBox().ShowError(error.what());
  }
  window.ShowCentred();
  gtk_main();
  return 0;
}
