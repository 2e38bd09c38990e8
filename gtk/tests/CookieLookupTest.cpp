// The cookies a follow sends with each request: the browser's, for that
// request's own URL.

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <memory>
#include <optional>

#include "GtkTestSupport.h"
#include "gtk/CookieLookup.h"

namespace tavikon {
namespace {

// Each test gets its own view on an ephemeral context, so cookies one test adds are not there for
// the next. AddCookie and Lookup both start asynchronous work and then turn the main loop until
// its callback has run.
class CookieLookupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  void SetUp() override {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // A new widget has a floating reference; sinking it gives the fixture the reference that
    // TearDown drops.
    FView = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context)));
    g_object_unref(context);
  }
  void TearDown() override { g_object_unref(FView); }

  void AddCookie(const char* name, const char* domain, const char* path, bool secure) {
    // A max age of -1 makes a session cookie. The value is always "1", so cookies differ in a
    // header by name alone.
    SoupCookie* cookie = soup_cookie_new(name, "1", domain, path, -1);
    soup_cookie_set_secure(cookie, secure);
    bool added = false;
    // If the finish call fails, the flag stays false and the wait below runs out, which fails the
    // test.
    webkit_cookie_manager_add_cookie(Manager(), cookie, nullptr,
                                     +[](GObject* manager, GAsyncResult* result, gpointer added) {
                                       *static_cast<bool*>(added) = webkit_cookie_manager_add_cookie_finish(
                                           WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
                                     },
                                     &added);
    ASSERT_TRUE(RunUntil([&] { return added; }));
    soup_cookie_free(cookie);
  }
  WebKitCookieManager* Manager() {
    return webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(FView));
  }
  // The header the lookup answers for url, or nullopt when it answers none.
  std::optional<std::string> Lookup(const std::string& url, std::shared_ptr<bool> alive = std::make_shared<bool>(true),
                                    bool dieAtOnce = false) {
    std::optional<std::string> answer;
    ViewCookieLookup(FView, alive)(url, [&](std::string header) { answer = header; });
    // The lookup has been asked, but the loop has not turned since, so the asker goes away between
    // question and answer.
    if (dieAtOnce) *alive = false;
    // A dead asker should get nothing, so that wait has to run its full length and is kept to 1
    // second. The result of RunUntil is not needed: an answer that never came leaves nullopt.
    RunUntil([&] { return answer.has_value(); }, std::chrono::seconds(*alive ? 15 : 1));
    return answer;
  }

  WebKitWebView* FView = nullptr;
};

TEST_F(CookieLookupTest, EachUrlGetsTheCookiesItsOwnRulesGive) {
  AddCookie("site", "127.0.0.1", "/", false);
  AddCookie("deep", "127.0.0.1", "/videos", false);
  AddCookie("safe", "127.0.0.1", "/", true);
  AddCookie("other", "127.0.0.2", "/", false);
  AddCookie("local", "localhost", "/", false);
  AddCookie("localsafe", "localhost", "/", true);
  // The order within a header counts too: for /videos/master.m3u8, "deep" with its longer path
  // goes before "site", though it was added later. Over https "safe" joins them.
  struct TCase {
    const char* Url;
    const char* Header;
  } cases[] = {
      {"http://127.0.0.1/page.htm", "site=1"},
      {"http://127.0.0.1/videos/master.m3u8", "deep=1; site=1"},
      {"https://127.0.0.1/videos/master.m3u8", "deep=1; site=1; safe=1"},
      {"http://127.0.0.2/videos/seg0.ts", "other=1"},
      {"http://127.0.0.3/seg0.ts", ""},
      // A host WebKit may trust over http still gets no Secure cookie there.
      {"http://localhost/seg0.ts", "local=1"},
      {"https://localhost/seg0.ts", "local=1; localsafe=1"},
      {"file:///etc/passwd", ""},
  };
  // Lookup gives an optional, so a URL with no cookies must still be answered, with an empty
  // header; nullopt would not equal "".
  for (const TCase& c : cases) EXPECT_EQ(Lookup(c.Url), c.Header) << c.Url;
}

// The asker is gone before the question in the first lookup and only after it in the second. The
// cookie matches the URL, so there is something to answer with.
TEST_F(CookieLookupTest, AGoneAskerIsNotAnswered) {
  AddCookie("site", "127.0.0.1", "/", false);
  EXPECT_EQ(Lookup("http://127.0.0.1/", std::make_shared<bool>(false)), std::nullopt);
  EXPECT_EQ(Lookup("http://127.0.0.1/", std::make_shared<bool>(true), true), std::nullopt);
}

}  // namespace
}  // namespace tavikon
