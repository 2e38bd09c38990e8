// The command links of the list page, clicked in a real browser view and
// handed to the real dispatcher: each command gets exactly the path or URL
// of its entry, whatever WebKit's URL parser makes of the link.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>

#include "GtkTestSupport.h"
#include "cache/ListPage.h"
#include "cache/PageFile.h"
#include "pages/CommandDispatcher.h"
#include "pages/tests/RecordingCommandTarget.h"
#include "platform/Gb18030.h"
#include "gtk/WebKitBrowser.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

struct : IWindowPosition {
  int Left() const override { return 0; }
  int Top() const override { return 0; }
} kWindowAtOrigin;

TEST(CommandLink, ClickedListPageLinksHandTheirCommandTheEntrysExactPathAndUrl) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  const fs::path root = fs::temp_directory_path() / ("tavikon-links-" + std::to_string(getpid()));
  const fs::path program = root / "程序 folder";
  fs::create_directories(program);
  TNoMessages messages;
  TWebKitBrowser browser(program.string() + "/", messages);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), browser.Widget());
  gtk_widget_show_all(window);
  TRecordingCommandTarget target;
  TCommandDispatcher dispatcher(target, kWindowAtOrigin, browser);
  browser.SetOnBeforeNavigate([&](const std::string& url, TNavigationOrigin origin, bool& cancel) {
    dispatcher.WeberBeforeNavigate2(url, origin, cancel);
  });
  int loads = 0;
  g_signal_connect(browser.Widget(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer n) {
                     if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(n);
                   }),
                   &loads);

  struct Case {
    std::string path, url;  // UTF-8
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/c/视频 a+b%20c:d.flv", "http://v.example.com/a+b%20c/clip.flv?x=1&y=2+3"},
           {"/c/x.flv", "https://v.example.com:8443/%E8%A7%86 \"q\"?a=%41&b=<1>"},
           // Bytes WebKit's URL parser drops, or escapes in one place and not in another.
           {"/c/tab\there.flv", "http://v.example.com/a\tb?c=\t"},
           {"/c/cr\rlf\n.flv", "http://v.example.com/a\r\nb?c=\r\n"},
           {"/c/ctl\x01\x1B\x1F.flv", "http://v.example.com/\x01x\x1F?c=\x1B"},
           {"/c/del\x7F.flv", "http://v.example.com/\x7Fx?c=\x7F"},
           // The end marker inside a path or URL, or made with the marker after it.
           {"/c/END/clip.flv", "http://v.example.com/END/clip.flv?to=/END/"},
           {"/c/AB12/END", "http://v.example.com/media/END"},
       }) {
    TEntryInfo entry;
    entry.LocalFileName = Utf8ToGb18030(c.path);
    entry.SourceUrlName = Utf8ToGb18030(c.url);
    std::string page;
    AppendPageHead(page);
    AppendEntryBlock(page, entry);
    AppendPageTail(page, true);
    WritePageFile(Utf8ToGb18030((program / "Check.htm").string()), page);
    const int before = loads;
    browser.Navigate((program / "Check.htm").string());
    ASSERT_TRUE(RunUntil([&] { return loads > before; }));

    // The second to fourth links: preview, save, delete.
    target.Calls.clear();
    for (int link : {1, 2, 3}) {
      const std::string click = "document.links[" + std::to_string(link) + "].click()";
      webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(browser.Widget()), click.c_str(), -1, nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
      ASSERT_TRUE(RunUntil([&] { return target.Calls.size() == static_cast<size_t>(link); })) << c.url;
    }
    EXPECT_EQ(target.Calls, (std::vector<std::string>{"ShowPreview(" + entry.LocalFileName + ")",
                                                      "Save(" + entry.LocalFileName + ")",
                                                      "Delete(" + entry.SourceUrlName + ")"}));
  }
  gtk_widget_destroy(window);
  fs::remove_all(root);
}

}  // namespace
}  // namespace tavikon
