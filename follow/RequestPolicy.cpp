#include "follow/RequestPolicy.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "manifests/ReadLimits.h"

namespace tavikon::follow {

namespace {

// libsoup's own reading of an http URL.
constexpr GUriFlags HttpUriFlags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS);
// Browsers send the origin alone rather than a longer address.
constexpr size_t MaxRefererLength = 4096;

struct TUriFree {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using TUri = std::unique_ptr<GUri, TUriFree>;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return g_ascii_tolower(c); });
  return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return g_ascii_strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// The raw text between "//" and the path, query or fragment: where user info would be written.
std::string RawAuthority(const std::string& url) {
  size_t start = url.find("//");
  if (start == std::string::npos) return {};
  start += 2;
  size_t end = url.find_first_of("/?#", start);
  return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// What no URL of a request may hold anywhere: a browser reads a backslash as
// a slash and drops tabs and line breaks, libsoup reads both as characters.
ERequestVerdict RawCharacters(const std::string& text) {
  for (unsigned char c : text) {
    if (c == '\\') return ERequestVerdict::Backslash;
    if (c <= 0x20 || c == 0x7f) return ERequestVerdict::Whitespace;
  }
  return ERequestVerdict::Allowed;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isdigit(c); });
}

// A host name of letters, digits, hyphens, dots and underscores; a name
// whose last label is a number is an IPv4 address to a browser, so it must be
// one written canonically (a browser reads 0x7f.1 as 127.0.0.1).
bool IsHostName(const std::string& host) {
  if (g_hostname_is_ip_address(host.c_str())) return true;
  for (char c : host)
    if (!g_ascii_isalnum(c) && c != '-' && c != '.' && c != '_') return false;
  std::string last = host;
  if (!last.empty() && last.back() == '.') last.pop_back();
  last = last.substr(last.rfind('.') == std::string::npos ? 0 : last.rfind('.') + 1);
  bool number = AllDigits(last) || (last.size() >= 2 && last[0] == '0' && last[1] == 'x');
  return !last.empty() && !number;
}

std::string SiteOf(const std::string& host) {
  if (g_hostname_is_ip_address(host.c_str())) return host;
  const char* base = soup_tld_get_base_domain(host.c_str(), nullptr);
  // A public suffix itself, or a name under none (localhost), is its own site.
  return base ? Lower(base) : host;
}

std::string Origin(const TParsedUrl& url) {
  bool ipv6 = url.Host.find(':') != std::string::npos;
  bool defaultPort = url.Port == (url.Scheme == "https" ? 443 : 80);
  return url.Scheme + "://" + (ipv6 ? "[" + url.Host + "]" : url.Host) +
         (defaultPort ? "" : ":" + std::to_string(url.Port)) + "/";
}

}  // namespace

std::string VerdictWhy(ERequestVerdict verdict) {
  switch (verdict) {
    case ERequestVerdict::Allowed: return "";
    case ERequestVerdict::NotWeb: return "it is not a web address";
    case ERequestVerdict::Malformed: return "it is not a well-formed web address";
    case ERequestVerdict::UserInfo:
      return "it names a user before its host, which browsers and libsoup read differently";
    case ERequestVerdict::Backslash: return "it holds a backslash, which browsers read as a slash";
    case ERequestVerdict::Whitespace: return "it holds a blank, tab, line break or control character";
    case ERequestVerdict::BadHost: return "its host is no host name";
    case ERequestVerdict::MixedContent: return "an https page fetches nothing over http (mixed content)";
  }
  return "";
}

namespace {

enum class EUserInfo { Refused, Dropped };

TParsedUrl Parse(const std::string& url, EUserInfo userInfo) {
  TParsedUrl parsed;
  if (url.empty() || url.size() > MaxUrlLength || url.find('\0') != std::string::npos) return parsed;
  if ((parsed.Verdict = RawCharacters(url)) != ERequestVerdict::Allowed) return parsed;
  bool http = StartsWithNoCase(url, "http:"), https = StartsWithNoCase(url, "https:");
  if (!http && !https) {
    parsed.Verdict = ERequestVerdict::NotWeb;
    return parsed;
  }
  parsed.Verdict = ERequestVerdict::Malformed;
  // A browser reads "http:/host" and "http:host" as "http://host"; libsoup reads no host there.
  if (url.compare(https ? 6 : 5, 2, "//") != 0) return parsed;
  TUri uri(g_uri_parse(url.c_str(), HttpUriFlags, nullptr));
  if (!uri) return parsed;
  if (userInfo == EUserInfo::Refused &&
      (g_uri_get_userinfo(uri.get()) || RawAuthority(url).find('@') != std::string::npos)) {
    parsed.Verdict = ERequestVerdict::UserInfo;
    return parsed;
  }
  const char* host = g_uri_get_host(uri.get());
  if (!host || !*host) return parsed;
  parsed.Host = Lower(host);
  if (!IsHostName(parsed.Host)) {
    parsed.Verdict = ERequestVerdict::BadHost;
    return parsed;
  }
  parsed.Scheme = Lower(g_uri_get_scheme(uri.get()));
  int port = g_uri_get_port(uri.get());
  parsed.Port = port > 0 ? port : (parsed.Scheme == "https" ? 443 : 80);
  const char* path = g_uri_get_path(uri.get());
  TUri clean(g_uri_build(HttpUriFlags, parsed.Scheme.c_str(), nullptr, parsed.Host.c_str(), port,
                         path && *path ? path : "/", g_uri_get_query(uri.get()), nullptr));
  gchar* text = g_uri_to_string(clean.get());
  parsed.Url = text;
  g_free(text);
  parsed.Site = SiteOf(parsed.Host);
  parsed.Verdict = ERequestVerdict::Allowed;
  return parsed;
}

}  // namespace

TParsedUrl ParseRequestUrl(const std::string& url) { return Parse(url, EUserInfo::Refused); }

TParsedUrl ParseRedirect(const std::string& from, const std::string& location) {
  TParsedUrl parsed;
  if (location.size() > MaxUrlLength) return parsed;
  if ((parsed.Verdict = RawCharacters(location)) != ERequestVerdict::Allowed) return parsed;
  parsed.Verdict = ERequestVerdict::Malformed;
  // A Location that names a host is judged as written: resolving it would
  // decode its host first (GLib writes an encoded "@" back as "@").
  if (location.compare(0, 2, "//") == 0) {
    const char* scheme = g_uri_peek_scheme(from.c_str());
    return ParseRequestUrl(std::string(scheme ? scheme : "") + ":" + location);
  }
  if (g_uri_peek_scheme(location.c_str())) return ParseRequestUrl(location);
  gchar* resolved = g_uri_resolve_relative(from.c_str(), location.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!resolved) return parsed;
  parsed = ParseRequestUrl(resolved);
  g_free(resolved);
  return parsed;
}

bool SameSite(const TParsedUrl& a, const TParsedUrl& b) {
  return a.Verdict == ERequestVerdict::Allowed && b.Verdict == ERequestVerdict::Allowed && a.Site == b.Site;
}

std::string RefererFor(const TParsedUrl& target, const std::string& pageUrl) {
  // The page's own user info is never sent: its address is written back without it.
  TParsedUrl page = Parse(pageUrl, EUserInfo::Dropped);
  if (page.Verdict != ERequestVerdict::Allowed || target.Verdict != ERequestVerdict::Allowed) return "";
  if (page.Scheme == "https" && target.Scheme != "https") return "";
  bool sameOrigin = page.Scheme == target.Scheme && page.Host == target.Host && page.Port == target.Port;
  if (sameOrigin && page.Url.size() <= MaxRefererLength) return page.Url;
  return Origin(page);
}

TRequestDecision DecideRequest(const TParsedUrl& target, const TRequestSource& source) {
  TRequestDecision decision;
  decision.Verdict = target.Verdict;
  if (target.Verdict != ERequestVerdict::Allowed) return decision;
  if (StartsWithNoCase(source.PageUrl, "https:") && target.Scheme != "https") {
    decision.Verdict = ERequestVerdict::MixedContent;
    return decision;
  }
  decision.Url = target.Url;
  decision.Cookies =
      SameSite(target, Parse(source.SiteUrl.empty() ? source.PageUrl : source.SiteUrl, EUserInfo::Dropped));
  decision.Referer = RefererFor(target, source.PageUrl);
  return decision;
}

TRequestDecision DecideRequest(const std::string& url, const TRequestSource& source) {
  return DecideRequest(ParseRequestUrl(url), source);
}

}  // namespace tavikon::follow
