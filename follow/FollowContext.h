// What a follow is given of the browser it fetches for: the page, the
// browser's User-Agent, and the browser's cookies.
#pragma once

#include <functional>
#include <string>

namespace tavikon::follow {

struct TFollowRequestContext {
  std::string PageUrl;    // sent as Referer
  std::string UserAgent;  // the browser's
};

// Gives the Cookie header for one request URL, as the browser's cookie
// manager gives cookies for that URL (its domain, path and Secure rules
// applied); empty when there are none. Asynchronous, as the browser's lookup
// is: the answer may come later, on the main loop.
using TCookieLookup = std::function<void(const std::string& url, std::function<void(std::string cookieHeader)>)>;

}  // namespace tavikon::follow
