/*
 * Sorts the scheme's URIs into Ruffle files and movies, tests whether a path lies in a cache
 * folder, and keeps the tokens that stand for movies. Grant ties a path and a page to a new token;
 * ParseFlashUri takes such a token out of a URI again, and PathFor trades it for the path when the
 * shown page matches. Grant stores its path as given: the folder test is CachedFilePath's alone.
 */
#include "platform/FlashScheme.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace tavikon {
namespace {

constexpr std::string_view kRufflePrefix = "tavikon://ruffle/";
constexpr std::string_view kMoviePrefix = "tavikon://movie/";

bool IsPlainName(std::string_view name) {
  // Refusing a leading dot also rules out "." and ".."; "/" and "%" fail the character test below.
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '_' || c == '-';
    if (!plain) return false;
  }
  return true;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::optional<std::string> RealPath(const std::string& path) {
  // With a null buffer realpath allocates the result itself, so it must be released with free.
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::string RandomToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    // A signal can interrupt the call and it may return fewer bytes than asked, so the loop goes
    // on until all 16 are there.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("getrandom: no random bytes for a movie token");
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    // High half first: the byte 0xA7 becomes "a7". Tokens of such digits pass IsPlainName.
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  return token;
}

}  // namespace

std::string_view WithoutFragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

TFlashRequest ParseFlashUri(std::string_view uri) {
  uri = WithoutFragment(uri);
  // Without this cut "ruffle.js?v=1" would fail the plain-name test, as "?" and "=" are not
  // allowed in a name.
  uri = uri.substr(0, uri.find('?'));
  if (uri.starts_with(kRufflePrefix) && IsPlainName(uri.substr(kRufflePrefix.size())))
    return {TFlashPart::RuffleFile, std::string(uri.substr(kRufflePrefix.size()))};
  if (uri.starts_with(kMoviePrefix) && IsPlainName(uri.substr(kMoviePrefix.size())))
    return {TFlashPart::Movie, std::string(uri.substr(kMoviePrefix.size()))};
  return {};
}

std::string RuffleContentType(std::string_view name) {
  if (EndsWith(name, ".js")) return "text/javascript";
  if (EndsWith(name, ".wasm")) return "application/wasm";
  if (EndsWith(name, ".json") || EndsWith(name, ".map")) return "application/json";
  return "text/plain";
}

std::optional<std::string> CachedFilePath(const std::string& pathUtf8, const std::string& containerUtf8) {
  if (pathUtf8.empty() || pathUtf8.front() != '/' || containerUtf8.empty()) return std::nullopt;
  auto file = RealPath(pathUtf8);
  auto container = RealPath(containerUtf8);
  if (!file || !container) return std::nullopt;
  struct stat info{};
  if (stat(file->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // The closing slash keeps "/cache2/d/m" from passing as part of "/cache". With the root
  // "/cache/", "/cache/d/m" has a further slash and passes, while "/cache/m" has none and is
  // refused.
  std::string root = *container == "/" ? "/" : *container + "/";
  if (!file->starts_with(root)) return std::nullopt;
  // A file in a folder below the container, not in the container itself.
  if (file->find('/', root.size()) == std::string::npos) return std::nullopt;
  return file;
}

std::string TMovieGrants::Grant(std::string pathUtf8, std::string_view pageUri) {
  std::string token = RandomToken();
  FGrants.push_back({token, std::move(pathUtf8), std::string(WithoutFragment(pageUri))});
  // The oldest grant goes first: the 65th pushes out the 1st, whose token then finds nothing.
  if (FGrants.size() > kMaxGrants) FGrants.pop_front();
  return token;
}

std::optional<std::string> TMovieGrants::PathFor(std::string_view token, std::string_view shownPageUri) const {
  for (const TGrant& grant : FGrants) {
    if (grant.Token == token) {
      // Both sides are compared without fragment, so a jump to an anchor within the page keeps its
      // grants.
      if (grant.PageUri != WithoutFragment(shownPageUri)) return std::nullopt;
      return grant.PathUtf8;
    }
  }
  return std::nullopt;
}

}  // namespace tavikon
