// What a follow is given of the browser it fetches for: the page, the
// browser's User-Agent, and the browser's cookies.
#pragma once

#include <functional>
#include <string>

namespace tavikon::follow {

struct TFollowRequestContext {
  // The document whose requests these are: its address (or origin) is the
  // Referer, and an https document fetches nothing over http.
  std::string PageUrl;
  std::string UserAgent;  // the browser's
  // The top page whose site (registrable domain) decides which requests
  // carry cookies; PageUrl when empty.
  std::string SiteUrl = {};
};

// Gives the Cookie header for one request URL, as the browser's cookie
// manager gives cookies for that URL (its domain, path and Secure rules
// applied); empty when there are none. It is asked only for URLs of the
// page's own site, written as the request will go. Asynchronous, as the browser's lookup
// is: the answer may come later, on the main loop.
using TCookieLookup = std::function<void(const std::string& url, std::function<void(std::string cookieHeader)>)>;

}  // namespace tavikon::follow
