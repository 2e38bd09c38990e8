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

// The lowercase ending of the URL's path after its last dot (".m3u8", ".ts"), without query and
// fragment; empty when the last path segment has no dot.
std::string PathExtension(std::string_view url);

}  // namespace tavikon::follow
