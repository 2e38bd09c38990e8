#pragma once
// The cookies the view's session sends with a request: those WebKit's
// cookie manager gives for the request's own URL (its domain, path and
// Secure rules applied; Secure cookies only ever over https), as one Cookie
// header.

#include <webkit2/webkit2.h>

#include <memory>

#include "follow/FollowFetch.h"

namespace tavikon {

// Answers asynchronously, on the main loop; an address that is not http(s)
// has none. Once alive is false (its user is gone) nothing is answered; the
// view must outlive every lookup asked while alive is true.
follow::TCookieLookup ViewCookieLookup(WebKitWebView* view, std::shared_ptr<const bool> alive);

}  // namespace tavikon
