// The browser's logins survive a restart: a cookie that a site set is sent
// again by the next browser on the same data folder, which WebKit's own
// disk cache leaves alone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "GtkTestSupport.h"
#include "LoopbackServer.h"
#include "gtk/WebKitBrowser.h"
#include "platform/BrowserData.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

// Shows a page in a fresh browser on the data folder and lets it go again.
void Visit(const fs::path& program, const fs::path& data, const std::string& url) {
  TNoMessages messages;
  GtkWidget* window = gtk_offscreen_window_new();
  auto browser = std::make_unique<TWebKitBrowser>(program.string() + "/", messages, data.string());
  gtk_container_add(GTK_CONTAINER(window), browser->Widget());
  gtk_widget_show_all(window);
  WebKitWebView* view = WEBKIT_WEB_VIEW(browser->Widget());
  browser->Navigate(url);
  EXPECT_TRUE(RunUntil([&] {
    const char* title = webkit_web_view_get_title(view);
    return title && std::string(title) == "done";
  })) << url;
  // Time for whatever WebKit writes to disk after a load.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  RunUntil([&] { return std::chrono::steady_clock::now() > until; });
  gtk_widget_destroy(window);
  browser.reset();
}

TEST(LoginsTest, ACookieASiteSetIsSentAgainAfterARestart) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  const fs::path root = fs::temp_directory_path() / ("tavikon-logins-" + std::to_string(getpid()));
  const fs::path program = root / "program", data = root / "data 数据" / "tavikon";
  fs::create_directories(program);
  ASSERT_EQ(MakePrivateFolder(data.string()), "");
  const std::string done = "<html><body><script>document.title = 'done';</script></body></html>";
  TLoopbackServer server;
  server.Serve("/login", {"text/html", done, TLoopbackServer::TKind::Whole,
                          {{"Set-Cookie", "session=42; Max-Age=3600; Path=/; HttpOnly"}, {"Cache-Control", "max-age=3600"}}});
  server.Serve("/page", {"text/html", done, TLoopbackServer::TKind::Whole, {{"Cache-Control", "max-age=3600"}}});

  Visit(program, data, server.Url("/login"));
  Visit(program, data, server.Url("/page"));
  Visit(program, data, server.Url("/page"));
  ASSERT_EQ(server.Cookies().size(), 3u);
  EXPECT_EQ(server.Cookies()[0], "");
  EXPECT_EQ(server.Cookies()[1], "session=42");
  EXPECT_EQ(server.Requests("/page"), 2);  // the second visit came from the server, not a disk cache
  EXPECT_TRUE(fs::is_regular_file(data / "cookies.sqlite"));
  for (const auto& item : fs::recursive_directory_iterator(data))
    EXPECT_NE(item.path().filename(), "Records") << "WebKit's disk cache keeps records in " << item.path();
  fs::remove_all(root);
}

}  // namespace
}  // namespace tavikon
