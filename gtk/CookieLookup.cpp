#include "gtk/CookieLookup.h"

#include <libsoup/soup.h>

#include <string_view>

#include "platform/MainLoopPost.h"

namespace tavikon {
namespace {

struct TLookup {
  std::shared_ptr<const bool> Alive;
  std::function<void(std::string)> Answer;
  bool Https = false;
};

void OnCookies(GObject* manager, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TLookup> lookup(static_cast<TLookup*>(data));
  GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
  std::string header;
  for (GList* item = cookies; item; item = item->next) {
    auto* cookie = static_cast<SoupCookie*>(item->data);
    // WebKit may count some http hosts (localhost) as secure; a Secure
    // cookie still never goes over a connection anyone can read.
    if (soup_cookie_get_secure(cookie) && !lookup->Https) continue;
    if (!header.empty()) header += "; ";
    header += soup_cookie_get_name(cookie);
    header += '=';
    header += soup_cookie_get_value(cookie);
  }
  g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  if (*lookup->Alive) lookup->Answer(std::move(header));
}

bool IsHttps(std::string_view url) { return url.substr(0, 8) == "https://"; }
bool IsWebUrl(std::string_view url) { return url.substr(0, 7) == "http://" || IsHttps(url); }

}  // namespace

follow::TCookieLookup ViewCookieLookup(WebKitWebView* view, std::shared_ptr<const bool> alive) {
  return [view, alive](const std::string& url, std::function<void(std::string)> answer) {
    if (!*alive) return;
    if (!IsWebUrl(url)) {
      // Still asynchronous, as every answer is.
      PostToMainLoop([alive, answer = std::move(answer)] {
        if (*alive) answer("");
      });
      return;
    }
    auto* lookup = new TLookup{alive, std::move(answer), IsHttps(url)};
    WebKitCookieManager* manager =
        webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(view));
    webkit_cookie_manager_get_cookies(manager, url.c_str(), nullptr, OnCookies, lookup);
  };
}

}  // namespace tavikon
