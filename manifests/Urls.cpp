#include "manifests/Urls.h"

#include <glib.h>

#include <algorithm>

#include "manifests/ReadLimits.h"

namespace tavikon::follow {

std::optional<std::string> ResolveUrl(const std::string& base, std::string_view reference) {
  if (base.size() > MaxUrlLength || reference.size() > MaxUrlLength) return std::nullopt;
  // Whitespace around a URI is layout, not part of it; inside it is an error g_uri rejects.
  while (!reference.empty() && g_ascii_isspace(reference.front())) reference.remove_prefix(1);
  while (!reference.empty() && g_ascii_isspace(reference.back())) reference.remove_suffix(1);
  if (reference.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string ref(reference);
  gchar* resolved = g_uri_resolve_relative(base.c_str(), ref.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!resolved) return std::nullopt;
  std::string url(resolved);
  g_free(resolved);
  const bool web =
      g_ascii_strncasecmp(url.c_str(), "http://", 7) == 0 || g_ascii_strncasecmp(url.c_str(), "https://", 8) == 0;
  if (!web || url.size() > MaxUrlLength) return std::nullopt;
  return url;
}

size_t PlainDirectoryLength(const std::string& base) {
  const std::optional<std::string> probe = ResolveUrl(base, "a");
  if (!probe || probe->size() < 2 || probe->back() != 'a' || (*probe)[probe->size() - 2] != '/') return 0;
  const size_t length = probe->size() - 1;
  return base.compare(0, length, *probe, 0, length) == 0 ? length : 0;
}

bool IsPlainPath(std::string_view reference) {
  if (reference.empty() || reference.front() == '/') return false;
  size_t segment = 0;  // where the path segment being read began
  for (size_t i = 0; i <= reference.size(); ++i) {
    if (i == reference.size() || reference[i] == '/') {
      const std::string_view name = reference.substr(segment, i - segment);
      if (name.empty() || name == "." || name == "..") return false;
      segment = i + 1;
      continue;
    }
    const char c = reference[i];
    if (!g_ascii_isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
  }
  return true;
}

TUrlResolver::TUrlResolver(std::string base) : FBase(std::move(base)), FDirectory(PlainDirectoryLength(FBase)) {}

std::optional<std::string> TUrlResolver::Resolve(std::string_view reference) const {
  if (FDirectory == 0 || !IsPlainPath(reference)) return ResolveUrl(FBase, reference);
  if (FDirectory + reference.size() > MaxUrlLength) return std::nullopt;
  std::string url = FBase.substr(0, FDirectory);
  url += reference;
  return url;
}

bool TUrlResolver::Resolves(std::string_view reference) const {
  if (FDirectory == 0 || !IsPlainPath(reference)) return ResolveUrl(FBase, reference).has_value();
  return FDirectory + reference.size() <= MaxUrlLength;
}

std::string PathExtension(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const size_t slash = url.rfind('/');
  const size_t dot = url.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  std::string extension(url.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) { return g_ascii_tolower(c); });
  return extension;
}

}  // namespace tavikon::follow
