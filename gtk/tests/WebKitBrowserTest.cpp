#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "gtk/MainWindow.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

struct TCall {
  std::string Url;
  TNavigationOrigin Origin;
};

// Turns the GLib main loop until done() holds or a few seconds have passed.
bool RunUntil(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(2000);
  }
  return true;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class WebKitBrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    FRoot = fs::temp_directory_path() / ("tavikon-gtk-" + std::to_string(getpid()));
    FProgram = FRoot / "程序 folder";
    FElsewhere = FRoot / "web";
    fs::create_directories(FProgram);
    fs::create_directories(FElsewhere);
    FWindow = std::make_unique<TGtkMainWindow>(FProgram.string() + "/");
    Weber().SetOnBeforeNavigate([this](const std::string& url, TNavigationOrigin origin, bool& cancel) {
      FCalls.push_back({url, origin});
      cancel = FCancel && FCancel(url);
    });
    g_signal_connect(Weber().Widget(), "load-changed", G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event,
                                                                      gpointer self) {
      if (event == WEBKIT_LOAD_FINISHED)
        static_cast<WebKitBrowserTest*>(self)->FFinished.push_back(webkit_web_view_get_uri(view));
    }), this);
    FWindow->ShowCentred();
  }

  void TearDown() override {
    FWindow.reset();
    fs::remove_all(FRoot);
  }

  TWebKitBrowser& Weber() { return FWindow->Weber(); }
  WebKitWebView* View() { return WEBKIT_WEB_VIEW(Weber().Widget()); }
  std::string ShownUri() {
    const char* uri = webkit_web_view_get_uri(View());
    return uri ? uri : "";
  }
  bool WaitForLoads(size_t count) { return RunUntil([&] { return FFinished.size() >= count; }); }
  // Clicks the first link of the page on show as a user would.
  void ClickFirstLink() {
    webkit_web_view_evaluate_javascript(View(), "document.links[0].click()", -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }
  // The progress bar as it lies in the window's layout.
  GtkProgressBar* ShownProgressBar() {
    GtkProgressBar* bar = nullptr;
    GtkWidget* layout = gtk_bin_get_child(GTK_BIN(FWindow->Window()));
    gtk_container_foreach(GTK_CONTAINER(layout), +[](GtkWidget* child, gpointer found) {
      if (GTK_IS_PROGRESS_BAR(child)) *static_cast<GtkProgressBar**>(found) = GTK_PROGRESS_BAR(child);
    }, &bar);
    return bar;
  }
  // Lets WebKit finish whatever the last step started.
  void Settle() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    RunUntil([&] { return std::chrono::steady_clock::now() > until; });
  }

  fs::path FRoot, FProgram, FElsewhere;
  std::unique_ptr<TGtkMainWindow> FWindow;
  std::vector<TCall> FCalls;
  std::vector<std::string> FFinished;
  std::function<bool(const std::string&)> FCancel;
};

TEST_F(WebKitBrowserTest, NavigateAsksTheHandlerOnceBeforeItReturns) {
  WriteFile(FProgram / "Check.htm", "<html><body>list</body></html>");
  std::string page = (FProgram / "Check.htm").string();
  Weber().Navigate(page);
  ASSERT_EQ(FCalls.size(), 1u);  // already, before the load ran
  EXPECT_EQ(FCalls[0].Url, page);
  EXPECT_EQ(FCalls[0].Origin, TNavigationOrigin::System);
  ASSERT_TRUE(WaitForLoads(1));
  EXPECT_EQ(ShownUri(), FilePathToUri(page));
  Settle();
  EXPECT_EQ(FCalls.size(), 1u);  // WebKit's own decision did not ask again

  Weber().Navigate("about:<html><body bgcolor=\"Black\"><p id=x>black</p></body></html>");
  ASSERT_TRUE(WaitForLoads(2));
  EXPECT_EQ(ShownUri(), "about:blank");
  Settle();
  EXPECT_EQ(FCalls.size(), 2u);
}

TEST_F(WebKitBrowserTest, CancelledNavigationNeverReachesWebKit) {
  WriteFile(FProgram / "Check.htm", "<html><body>list</body></html>");
  WriteFile(FProgram / "View.htm", "<html><body>view</body></html>");
  Weber().Navigate((FProgram / "Check.htm").string());
  ASSERT_TRUE(WaitForLoads(1));
  FCancel = [](const std::string&) { return true; };
  Weber().Navigate((FProgram / "View.htm").string());
  Settle();
  EXPECT_EQ(FFinished.size(), 1u);
  EXPECT_EQ(ShownUri(), FilePathToUri((FProgram / "Check.htm").string()));
}

TEST_F(WebKitBrowserTest, ClickedLinksReachTheHandlerWithTheirOrigin) {
  // A gb2312 page whose link names a Chinese path with a blank, a quote and an escape.
  const std::string link = "<a href=\"prv:///tmp/\xCA\xD3\xC6\xB5 a/&quot;%41.flv/END/\">x</a>";
  const std::string expected = "prv:///tmp/视频%20a/%22%41.flv/END/";
  const std::string head = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />";
  WriteFile(FProgram / "Check.htm", head + "</head><body>" + link + "</body></html>");
  WriteFile(FElsewhere / "page.htm", head + "</head><body>" + link + "</body></html>");
  FCancel = [](const std::string& url) { return url.rfind("prv:", 0) == 0; };

  struct Case { fs::path page; TNavigationOrigin origin; };
  for (const Case& c : {Case{FProgram / "Check.htm", TNavigationOrigin::OwnPage},
                        Case{FElsewhere / "page.htm", TNavigationOrigin::OtherPage}}) {
    FCalls.clear();
    FFinished.clear();
    Weber().Navigate(c.page.string());
    ASSERT_TRUE(WaitForLoads(1));
    ClickFirstLink();
    ASSERT_TRUE(RunUntil([&] { return FCalls.size() >= 2; })) << c.page;
    EXPECT_EQ(FCalls[1].Url, expected);
    EXPECT_EQ(FCalls[1].Origin, c.origin) << c.page;
    Settle();
    EXPECT_EQ(ShownUri(), FilePathToUri(c.page.string()));  // the cancelled click left the page as it was
  }
}

TEST_F(WebKitBrowserTest, OnlyAClickedLinkIsTheOwnPagesCommand) {
  // The list page on show, a script of it goes to a command link by itself.
  WriteFile(FProgram / "Check.htm",
            "<html><body onload=\"setTimeout(function(){location.href='dal://'},0)\">list</body></html>");
  FCancel = [](const std::string& url) { return url.rfind("dal:", 0) == 0; };
  Weber().Navigate((FProgram / "Check.htm").string());
  ASSERT_TRUE(RunUntil([&] { return FCalls.size() >= 2; }));
  EXPECT_EQ(FCalls[1].Url, "dal://");
  EXPECT_EQ(FCalls[1].Origin, TNavigationOrigin::OtherPage);
}

TEST_F(WebKitBrowserTest, ACommandLinkMayNavigateFromInsideTheHandler) {
  // As a preview link does: the handler shows another page and cancels the click.
  WriteFile(FProgram / "Check.htm", "<html><body><a href=\"prv:///tmp/a.flv/END/\">x</a></body></html>");
  WriteFile(FProgram / "View.htm", "<html><body><a name=\"Now\">view</a></body></html>");
  const std::string view = (FProgram / "View.htm").string() + "#Now";
  FCancel = [&](const std::string& url) {
    if (url.rfind("prv:", 0) != 0) return false;
    Weber().Navigate(view);
    return true;
  };
  Weber().Navigate((FProgram / "Check.htm").string());
  ASSERT_TRUE(WaitForLoads(1));
  ClickFirstLink();
  ASSERT_TRUE(RunUntil([&] { return ShownUri() == FilePathToUri(view); }));
  Settle();
  ASSERT_EQ(FCalls.size(), 3u);
  EXPECT_EQ(FCalls[1].Origin, TNavigationOrigin::OwnPage);
  EXPECT_EQ(FCalls[2].Url, view);
  EXPECT_EQ(FCalls[2].Origin, TNavigationOrigin::System);
}

TEST_F(WebKitBrowserTest, GoBackShowsThePreviousPage) {
  WriteFile(FProgram / "Check.htm", "<html><body>list</body></html>");
  WriteFile(FProgram / "Copying.htm", "<html><body><p>copying</p><a name=\"Now\"></a></body></html>");
  Weber().Navigate((FProgram / "Check.htm").string());
  ASSERT_TRUE(WaitForLoads(1));
  Weber().Navigate((FProgram / "Copying.htm").string() + "#Now");
  ASSERT_TRUE(WaitForLoads(2));
  EXPECT_EQ(ShownUri(), FilePathToUri((FProgram / "Copying.htm").string()) + "#Now");
  Weber().GoBack();
  ASSERT_TRUE(RunUntil([&] { return ShownUri() == FilePathToUri((FProgram / "Check.htm").string()); }));
}

// The processes under this one named as WebKit names its web processes.
std::vector<pid_t> WebProcesses(pid_t parent = getpid()) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    pid_t pid = std::atoi(entry.path().filename().c_str());
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (pid <= 0 || !std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    // "pid (name) state ppid ..."
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid != parent) continue;
    std::string name = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
    if (name == "WebKitWebProces") found.push_back(pid);
    for (pid_t child : WebProcesses(pid)) found.push_back(child);
  }
  return found;
}

void CrashWebProcesses() {
  for (pid_t pid : WebProcesses()) kill(pid, SIGKILL);
}

TEST_F(WebKitBrowserTest, APageWhoseProcessCrashesIsLoadedAgain) {
  // As WebKit's process did at times when a page's media player went.
  WriteFile(FProgram / "Check.htm", "<html><body>list</body></html>");
  WriteFile(FProgram / "View.htm", "<html><body>view</body></html>");
  const std::string check = FilePathToUri((FProgram / "Check.htm").string());
  const std::string view = FilePathToUri((FProgram / "View.htm").string());
  Weber().Navigate((FProgram / "Check.htm").string());
  ASSERT_TRUE(WaitForLoads(1));

  // The page on show.
  ASSERT_FALSE(WebProcesses().empty());
  CrashWebProcesses();
  ASSERT_TRUE(WaitForLoads(2));
  EXPECT_EQ(FFinished.back(), check);

  // A page on its way, once the time for another has come.
  bool crashed = false;
  auto starting = g_signal_connect(View(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event,
                                                                           gpointer crashed) {
    if (event != WEBKIT_LOAD_STARTED || *static_cast<bool*>(crashed)) return;
    *static_cast<bool*>(crashed) = true;
    CrashWebProcesses();
  }), &crashed);
  std::this_thread::sleep_for(std::chrono::seconds(10));
  Weber().Navigate((FProgram / "View.htm").string());
  ASSERT_TRUE(RunUntil([&] { return FFinished.size() >= 3 && FFinished.back() == view; }));
  g_signal_handler_disconnect(View(), starting);
  EXPECT_TRUE(crashed);
  ASSERT_TRUE(RunUntil([&] { return ShownUri() == view; }));

  // A process that ends again at once is left ended.
  CrashWebProcesses();
  Settle();
  EXPECT_EQ(FFinished.size(), 3u);
}

TEST_F(WebKitBrowserTest, PagesInTheSystemCodePageRender) {
  // Chinese (two bytes each) and characters GBK lacks (four bytes each), in
  // a page that declares gb2312 as the program's pages do, and in one that
  // declares nothing.
  const std::string title = "\xD6\xD0\xCE\xC4 j\x81\x30\x8B\x32rg \x94\x39\xFC\x36";
  for (const std::string head : {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />", ""}) {
    const std::string name = head.empty() ? "Plain.htm" : "Check.htm";
    const fs::path page = FProgram / name;
    WriteFile(page, "<html><head>" + head + "<title>" + title + " " + name + "</title></head><body></body></html>");
    Weber().Navigate(page.string());
    // The title reaches the view on its own schedule, after the load.
    ASSERT_TRUE(RunUntil([&] {
      const char* shown = webkit_web_view_get_title(View());
      return shown != nullptr && std::string(shown).ends_with(name);
    })) << head;
    EXPECT_EQ(std::string(webkit_web_view_get_title(View())), "中文 jörg 😀 " + name);
  }
}

TEST_F(WebKitBrowserTest, MainWindowLaysOutWeberAndTheProgressBar) {
  FWindow->SetSize(550, 400);
  ASSERT_TRUE(RunUntil([&] { return gtk_widget_get_allocated_height(Weber().Widget()) == 301; }));
  EXPECT_EQ(Weber().Height(), 301);
  int width = 0, height = 0;
  ASSERT_TRUE(RunUntil([&] {
    gtk_window_get_size(FWindow->Window(), &width, &height);
    return width == 550 && height == 400;
  })) << width << "x" << height;
  EXPECT_FALSE(gtk_window_get_decorated(FWindow->Window()));
  GtkAllocation weber;
  gtk_widget_get_allocation(Weber().Widget(), &weber);
  EXPECT_EQ(weber.x, 2);
  EXPECT_EQ(weber.y, 80);
  EXPECT_EQ(weber.width, 545);
}

TEST_F(WebKitBrowserTest, ProgressBarShowsThePositionWithinItsRange) {
  struct Case { int64_t min, max, position; double fraction; };
  for (const Case& c : std::initializer_list<Case>{
           {0, 200, 50, 0.25},
           {0, 5000000000, 5000000000, 1.0},  // sizes beyond 32 bits
           {100, 200, 300, 1.0},              // past the end stays at the end
           {100, 200, 0, 0.0},
           {0, 0, 0, 0.0},                    // an empty range shows nothing
       }) {
    FWindow->ProgressBar1().SetRange(c.min, c.max);
    FWindow->ProgressBar1().SetPosition(c.position);
    ASSERT_NE(ShownProgressBar(), nullptr);
    GtkProgressBar* bar = ShownProgressBar();
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(bar), c.fraction) << c.min << ".." << c.max << " at " << c.position;
  }
}

}  // namespace
}  // namespace tavikon
