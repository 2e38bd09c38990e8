/*
 * Sorts responses into media files, stream segments and the rest, and picks the extension for a
 * cache entry. Each decision rests on two normalised inputs: the lower-cased type without
 * parameters (MediaTypeOf) and the lower-cased extension of the last path segment (UrlExtension).
 * A type that says something outranks the address; the address decides only where IsOpaqueType
 * holds. CacheExtension works the other way round and asks the address first.
 */
#include "capture/MediaType.h"

#include <algorithm>
#include <array>
#include <utility>

#include "capture/HttpResponse.h"
#include "platform/PercentEscape.h"

namespace tavikon {
namespace {

constexpr std::array<std::string_view, 26> kMediaExtensions = {
    "flv", "f4v", "swf", "mp4", "m4v", "m4a", "mp3", "wma", "wmv", "asf", "avi", "mov", "webm",
    "ogg", "ogv", "oga", "opus", "wav", "aac", "3gp", "mkv", "mpg", "mpeg", "rm", "rmvb", "flac"};

// Types that say nothing of what the bytes are.
bool IsOpaqueType(std::string_view type) {
  // An empty type is here too, so a response without a Content-Type is judged by its address.
  return type.empty() || type == "application/octet-stream" || type == "binary/octet-stream" ||
         type == "application/x-download" || type == "application/force-download";
}

bool IsMediaType(std::string_view type) {
  return type.starts_with("video/") || type.starts_with("audio/") || type == "application/x-shockwave-flash" ||
         type == "application/x-flv" || type == "application/vnd.adobe.flash.movie" ||
         type == "application/ogg" || type == "application/vnd.rn-realmedia";
}

// The path of a URL: after the authority, before query and fragment.
std::string_view UrlPath(std::string_view url) {
  size_t end = url.find_first_of("?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return url;
  size_t path = url.find('/', scheme + 3);
  return path == std::string_view::npos ? std::string_view() : url.substr(path);
}

std::string_view LastSegment(std::string_view url) {
  std::string_view path = UrlPath(url);
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

const std::pair<std::string_view, std::string_view> kTypeExtensions[] = {
    {"text/html", "htm"},
    {"application/xhtml+xml", "htm"},
    {"text/css", "css"},
    {"text/javascript", "js"},
    {"application/javascript", "js"},
    {"application/x-javascript", "js"},
    {"application/json", "json"},
    {"text/plain", "txt"},
    {"text/xml", "xml"},
    {"application/xml", "xml"},
    {"image/jpeg", "jpg"},
    {"image/png", "png"},
    {"image/gif", "gif"},
    {"image/webp", "webp"},
    {"image/svg+xml", "svg"},
    {"image/x-icon", "ico"},
    {"image/vnd.microsoft.icon", "ico"},
    {"video/x-flv", "flv"},
    {"application/x-flv", "flv"},
    {"video/mp4", "mp4"},
    {"video/webm", "webm"},
    {"video/x-ms-wmv", "wmv"},
    {"video/x-ms-asf", "asf"},
    {"audio/mpeg", "mp3"},
    {"audio/x-ms-wma", "wma"},
    {"audio/ogg", "ogg"},
    {"application/x-shockwave-flash", "swf"},
    {"font/woff", "woff"},
    {"font/woff2", "woff2"},
};

}  // namespace

std::string UrlExtension(std::string_view url) {
  std::string_view segment = LastSegment(url);
  size_t dot = segment.rfind('.');
  // A name that ends in a dot gives "" as well; "a.tar.GZ" gives "gz".
  return dot == std::string_view::npos ? "" : AsciiLower(segment.substr(dot + 1));
}

std::string UrlFileTitle(std::string_view url) {
  std::string_view segment = LastSegment(url);
  if (!segment.empty()) return PercentDecode(segment);
  size_t scheme = url.find("://");
  std::string_view authority = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  return std::string(authority.substr(0, authority.find_first_of("/?#")));
}

std::string MediaTypeOf(std::string_view contentType) {
  // Without a semicolon find gives npos, and substr then keeps the whole value.
  std::string_view type = contentType.substr(0, contentType.find(';'));
  size_t first = type.find_first_not_of(" \t");
  size_t last = type.find_last_not_of(" \t");
  return first == std::string_view::npos ? "" : AsciiLower(type.substr(first, last - first + 1));
}

bool IsMediaUrl(std::string_view url) {
  std::string extension = UrlExtension(url);
  // "get_video" has no dot and so no extension, which is why the segment itself is compared.
  return std::find(kMediaExtensions.begin(), kMediaExtensions.end(), extension) != kMediaExtensions.end() ||
         AsciiLower(LastSegment(url)) == "get_video";
}

bool IsStreamSegment(std::string_view url, std::string_view contentType) {
  std::string type = MediaTypeOf(contentType);
  std::string extension = UrlExtension(url);
  // "ts" alone is not enough, since other kinds of file use it too: with "text/plain" it is no
  // segment, with "video/mp2t", another media type or an opaque one it is.
  return type == "video/mp2t" || type == "video/iso.segment" || type == "audio/iso.segment" ||
         extension == "m4s" || (extension == "ts" && (IsOpaqueType(type) || IsMediaType(type)));
}

bool IsMediaResponse(std::string_view url, std::string_view contentType) {
  std::string type = MediaTypeOf(contentType);
  // A page sent as "text/html" from an address ending in ".mp4" is not media, because its type is
  // neither a media type nor opaque.
  return IsMediaType(type) || (IsOpaqueType(type) && IsMediaUrl(url));
}

bool IsAudioOrVideo(std::string_view url, std::string_view contentType) {
  if (!IsMediaResponse(url, contentType)) return false;
  std::string type = MediaTypeOf(contentType);
  if (type == "application/x-shockwave-flash" || type == "application/vnd.adobe.flash.movie") return false;
  // With an opaque type the extension is the one sign left that the media file is a Flash movie.
  return !(IsOpaqueType(type) && UrlExtension(url) == "swf");
}

std::string CacheExtension(std::string_view url, std::string_view contentType) {
  std::string extension = UrlExtension(url);
  // The address is the server's to choose, so only one to eight ASCII letters or digits pass;
  // anything else falls through to the content type. Upper case needs no test, as UrlExtension has
  // lowered it.
  bool plain = !extension.empty() && extension.size() <= 8 &&
               std::all_of(extension.begin(), extension.end(), [](char c) {
                 return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
               });
  if (plain) return extension;
  std::string type = MediaTypeOf(contentType);
  for (const auto& [knownType, knownExtension] : kTypeExtensions)
    if (type == knownType) return std::string(knownExtension);
  return "";
}

}  // namespace tavikon
