/*
 * Sorts responses into skipped, taken from memory or fetched again, using the method, URL, status,
 * type and announced length. DecideCapture makes that choice before the body is judged;
 * BodyMismatch and IsKeptBody judge the bytes that arrive.
 */
#include "capture/CapturePolicy.h"

#include "capture/HttpDate.h"
#include "capture/MediaType.h"
#include "capture/Validators.h"

namespace tavikon {
namespace {

bool IsTextType(const std::string& type) {
  // A type such as "image/svg+xml" counts as text through its ending.
  return type.starts_with("text/") || type.ends_with("javascript") || type.ends_with("json") ||
         type.ends_with("xml") || type.ends_with("+xml");
}

}  // namespace

bool IsCacheableUrl(std::string_view url) {
  std::string lower = AsciiLower(url.substr(0, 8));
  return (lower.starts_with("http://") || lower.starts_with("https://")) && CacheUrl(url).size() <= kMaxCachedUrl;
}

std::string CacheUrl(std::string_view url) { return std::string(url.substr(0, url.find('#'))); }

TCaptureWay DecideCapture(std::string_view method, const THttpResponse& response) {
  if (method != "GET" || !IsCacheableUrl(response.Url) || HasCacheDirective(response, "no-store"))
    return TCaptureWay::Skip;
  std::string type = MediaTypeOf(response.Header("Content-Type").value_or(""));
  // Comes before the media test, which could otherwise send a segment the Fetch way.
  if (IsStreamSegment(response.Url, type)) return TCaptureWay::Skip;
  if ((response.Status == 200 || response.Status == 206) &&
      IsMediaResponse(response.Url, response.Header("Content-Type").value_or("")))
    return TCaptureWay::Fetch;
  if (response.Status != 200) return TCaptureWay::Skip;
  std::optional<uint64_t> length = AnnouncedLength(response);
  // An announced 4194304 bytes still goes the Body way, 4194305 is fetched. Without a length, text
  // goes the Body way and other types are fetched.
  if (length ? *length > kMaxBodyInMemory : !IsTextType(type)) return TCaptureWay::Fetch;
  return TCaptureWay::Body;
}

std::string BodyMismatch(const THttpResponse& response, uint64_t size, uint64_t bound) {
  if (size > bound) return "the body is larger than " + std::to_string(bound) + " bytes";
  std::optional<uint64_t> length = AnnouncedLength(response);
  if (length && *length != size)
    return "the body has " + std::to_string(size) + " bytes where the server announced " + std::to_string(*length);
  return "";
}

bool IsKeptBody(std::string_view body) { return body != std::string_view("", 1); }

}  // namespace tavikon
