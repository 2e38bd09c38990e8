// The program's entry point: reads the command line, hands it to the copy
// of the program that already runs, if one does, or else shows the splash,
// names the application, builds the main window, runs its creation handler
// (the first scan), opens the web address it was given, if any, shows the
// window and runs the main loop until the window closes.

#include <gtk/gtk.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/logic/CommandLine.h"
#include "app/logic/Usage.h"

#include "cache/SharedState.h"
#include "cache/WinInetLibrary.h"
#include "platform/BrowserData.h"
#include "platform/KeptVideo.h"
#include "platform/MainLoopCall.h"
#include "platform/ProgramFolder.h"
#include "gtk/DesktopApplication.h"
#include "gtk/DesktopNotices.h"
#include "gtk/Downloads.h"
#include "gtk/GtkShell.h"
#include "gtk/LoginWindow.h"
#include "gtk/MainWindow.h"
#include "ui/MainForm.h"
#include "ui/logic/ProgressShare.h"

namespace {

// How long the program may linger after its window closed to keep the
// streams of the last page, every wait included (the follows end at once);
// the window's and the browser's teardown after it stay within the rest of
// three seconds.
constexpr std::chrono::milliseconds kFinishStreams{2500};

}  // namespace

int main(int argc, char** argv) {
  using namespace tavikon;
  // GTK takes its own options (--display and the like) out of the arguments
  // without opening a display; what is left is the program's, so --help and
  // --version answer where there is no display at all.
  gtk_parse_args(&argc, &argv);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const TCommandLine commandLine = ParseCommandLine(arguments);
  if (auto status = AnswerCommandLine(commandLine, CurrentProgramPlaces(), std::cout, std::cerr)) return *status;

  // One window for all starts on the session: a later start opens its
  // address there.
  auto desktop = std::make_unique<TDesktopApplication>(TAVIKON_APP_ID);
  if (desktop->HandOverToRunningCopy(arguments)) return 0;

  // Whether the URL-cache library is there is settled once, before any window.
  ProbeWinInet();
  gtk_init(&argc, &argv);

  // The splash is on screen, painted, before the main window is built; it
  // fades out by itself and does not end the program.
  auto loginForm = std::make_unique<TGtkLoginForm>();
  loginForm->ShowAndPaint();

  g_set_application_name("Tavikon");
  const std::string programFolder = ProgramFolderUtf8();
  TSharedState state;
  // The user's logins stay from one run to the next, in a folder of their
  // own; without it the browser still runs, and forgets them at the end.
  std::string browserData = BrowserDataFolderUtf8();
  if (std::string problem = MakePrivateFolder(browserData); !problem.empty()) {
    std::cerr << "tavikon: logins will not be kept after this run: " << problem << "\n";
    browserData.clear();
  }
  TGtkMainWindow window(programFolder, browserData);
  // The program's tasks and the videos fetched in the background share the
  // bar and the title.
  TProgressShare progress(window.ProgressBar1(), window.Title());
  // The title is what the taskbar shows; it is there before the window is.
  progress.Title().SetTitle("Tavikon");
  TMainForm form(state,
                 TMainFormControls{window.Weber(), progress.Title(), window.MessageBox(), progress.Bar(),
                                   window.SaveDialog1(), window.Sound(), window, window, window,
                                   window.FilterControls()},
                 programFolder);
  // What the window's browser loads from the web lands in the URL cache.
  window.Weber().CaptureLoads(std::string(g_get_user_cache_dir()) + "/tavikon");
  // A scan lists the streams of the page it leaves: it waits for their
  // commit, the bar moving meanwhile.
  form.SetScanGate([&window, &progress](std::function<void()> scan) {
    TResourceCapture* capture = window.Weber().Capture();
    auto later = [&window, scan] { RunHandler(window.MessageBox(), scan); };
    if (!capture || !capture->Streams().CommitPageThen(progress.Bar(), later)) scan();
  });
  if (TResourceCapture* capture = window.Weber().Capture()) {
    capture->Follows().SetOnStatus([&progress](size_t running, double done) { progress.ShowFollows(running, done); });
    // The list shows the videos fetched meanwhile, and stops one on a click.
    form.SetFollowList(&capture->Follows());
  }
  window.Weber().SetOnBeforeNavigate([&form](const std::string& url, TNavigationOrigin origin, bool& cancel) {
    form.WeberBeforeNavigate2(url, origin, cancel);
  });
  // What the browser cannot show is saved through WebKit's downloads, and
  // kept in the URL cache as well, as any file the browser loads is.
  auto keepInCache = [&window](const TDownloadedFile& file) {
    if (TResourceCapture* capture = window.Weber().Capture())
      capture->KeepFile(THttpResponse{file.Url, file.Status, file.Headers}, file.PathUtf8);
  };
  TDownloadAction downloads(TDownloadContext{progress.Title(), window.MessageBox(), window.Sound(),
                                             window.SaveDialog1(), progress.Bar(), keepInCache});
  TGtkDownloads gtkDownloads(WEBKIT_WEB_VIEW(window.Weber().Widget()), downloads, window.SaveDialog1());
  window.SetOnImage1MouseDown([&form](TMouseButton button, int x, int y) { form.Image1MouseDown(button, x, y); });
  window.SetOnImage1MouseUp([&form](TMouseButton button) { form.Image1MouseUp(button); });
  window.SetOnMenuItemClick([&form](TMenuItemId id) { form.MenuItemClick(id); });
  // The desktop is told of each video the cache keeps; a click on the
  // notice brings the window up with a fresh list that holds it.
  auto notices = std::make_unique<TGtkDesktopNotices>(*desktop);
  SetKeptVideoListener(notices->Listener());
  desktop->SetOnNoticeClicked([&window, &form] {
    window.Present();
    RunHandler(window.MessageBox(), [&form] { form.ShowKeptVideos(); });
  });
  // An error of the copy's events (a rescan after a save-and-delete whose
  // page cannot be written) reaches the user like any other.
  SetMainLoopErrorReport([&window](const std::string& text) { window.MessageBox().ShowError(text); });

  try {
    form.FormCreate();
  } catch (const std::exception& error) {
    // The standard error report; start-up goes on with the black page.
    window.MessageBox().ShowError(error.what());
  }
  // The address was checked to be a web page's, so it cannot act as a
  // command link; it replaces the list (or the black page) once scanned.
  if (!commandLine.StartUrl.empty()) window.Weber().Navigate(commandLine.StartUrl);
  window.ShowCentred();
  // A later start's arguments come from another program on the bus: they
  // pass the command line's checks here too, so only a web address opens.
  desktop->SetOnAnotherStart([&window](const std::vector<std::string>& later) {
    RunHandler(window.MessageBox(), [&] {
      const TCommandLine other = ParseCommandLine(later);
      if (other.Request != TStartRequest::Run) return;
      if (!other.StartUrl.empty()) window.Weber().Navigate(other.StartUrl);
      window.Present();
    });
  });
  gtk_main();
  // Later starts are programs of their own again, and nothing is told
  // after the window has gone.
  SetKeptVideoListener(nullptr);
  notices.reset();
  desktop.reset();
  // The window is gone; the streams of the page it showed are kept if they
  // can be in time; what the follows fetched goes at once.
  if (TResourceCapture* capture = window.Weber().Capture()) {
    capture->Follows().SetOnStatus(nullptr);
    capture->Finish(kFinishStreams);
  }
  SetMainLoopErrorReport(nullptr);
  return 0;
}
