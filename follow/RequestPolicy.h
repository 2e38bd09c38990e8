// What one request of a follow may do, decided as the page's own player
// would have the browser decide it. The URL is parsed once, with libsoup's
// own reading (GUri, SOUP_HTTP_URI_FLAGS): that parse decides where the
// request goes and whose cookies it may carry, and the cookie lookup is
// asked with the URL written back from it, so the two can never name two
// hosts. A URL that a browser's parser would read otherwise (user info, a
// backslash, a tab or line break, a host that is no host name) is refused,
// as is an http request from an https page (mixed content). Cookies go only
// to the page's own site, and the Referer is what the browser's default
// policy, strict-origin-when-cross-origin, sends. Pure: no network.
#pragma once

#include <string>

namespace tavikon::follow {

enum class ERequestVerdict {
  Allowed,
  NotWeb,        // not http or https
  Malformed,     // no host, or not a URL at all
  UserInfo,      // user@host: read as a host by some parsers, as a user by others
  Backslash,     // a browser reads it as "/", libsoup as a character
  Whitespace,    // a tab, line break or other control character
  BadHost,       // its host is no host name or canonical IP address
  MixedContent,  // http from an https page
};

// Why a verdict refuses, as words for an error line ("" for Allowed).
std::string VerdictWhy(ERequestVerdict verdict);

// A web address as the request will go: re-serialised from one parse.
struct TParsedUrl {
  ERequestVerdict Verdict = ERequestVerdict::Malformed;
  std::string Url;     // without user info and fragment; what is fetched and what cookies are asked for
  std::string Scheme;  // "http" or "https"
  std::string Host;    // lowercase; an IPv6 address without its brackets
  int Port = 0;        // the one connected to (the scheme's default when none is written)
  std::string Site;    // the registrable domain; the host itself for an IP address or a name without a public suffix
};

// Parses a URL (absolute) for a request. Verdict is Allowed or why not.
TParsedUrl ParseRequestUrl(const std::string& url);

// Resolves a redirect's Location against the URL it came from, then parses
// the result. The Location's own text is judged too: a backslash or a line
// break in it is refused even where resolving would hide it.
TParsedUrl ParseRedirect(const std::string& from, const std::string& location);

// The document a request is made for.
struct TRequestSource {
  std::string PageUrl;  // the document whose request it is: Referer and mixed content
  std::string SiteUrl;  // the top page whose site decides cookies; PageUrl when empty
};

struct TRequestDecision {
  ERequestVerdict Verdict = ERequestVerdict::Malformed;
  std::string Url;      // what to fetch (and ask cookies for), from the one parse
  bool Cookies = false;  // the request is same-site with the page: it carries the browser's cookies
  std::string Referer;  // "" when none is sent
};

// Everything one request (or one redirect's hop, given its parsed URL) may do.
TRequestDecision DecideRequest(const TParsedUrl& target, const TRequestSource& source);
TRequestDecision DecideRequest(const std::string& url, const TRequestSource& source);

// The Referer for a request to target from the page: the page's address
// without fragment and user info to its own origin, the page's origin alone
// to another, nothing from https to http or from a page that is no web
// address.
std::string RefererFor(const TParsedUrl& target, const std::string& pageUrl);

// Whether two parsed URLs are of one site (registrable domain; scheme and port do not matter).
bool SameSite(const TParsedUrl& a, const TParsedUrl& b);

}  // namespace tavikon::follow
