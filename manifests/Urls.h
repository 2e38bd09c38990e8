// The URLs a manifest names, made absolute once where they are read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavikon::follow {

// reference resolved against base (RFC 3986). Nothing when either is too long or malformed, or when
// the result is not an http or https URL: a manifest never makes the follower open a local file or
// another scheme.
std::optional<std::string> ResolveUrl(const std::string& base, std::string_view reference);

// Resolves many references against one base, as ResolveUrl does. A plain relative path (letters,
// digits, "-._~" and "/", no dot segments), as most segment URIs are, is appended to the base's
// directory, resolved once: resolving each against a base of MaxUrlLength would take a second per
// 20,000 of them.
// The length of base's directory when resolving a plain relative path (below) against base appends
// it there; 0 when it does not (base is not written as resolving writes it, or is not http).
size_t PlainDirectoryLength(const std::string& base);
// A relative path of letters, digits, "-._~" and "/", without dot or empty segments.
bool IsPlainPath(std::string_view reference);

class TUrlResolver {
 public:
  explicit TUrlResolver(std::string base);
  const std::string& Base() const { return FBase; }
  std::optional<std::string> Resolve(std::string_view reference) const;
  // Whether Resolve gives a URL, without making it.
  bool Resolves(std::string_view reference) const;

 private:
  std::string FBase;
  size_t FDirectory = 0;  // PlainDirectoryLength(FBase)
};

// The lowercase ending of the URL's path after its last dot (".m3u8", ".ts"), without query and
// fragment; empty when the last path segment has no dot.
std::string PathExtension(std::string_view url);

}  // namespace tavikon::follow
