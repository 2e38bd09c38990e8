#pragma once
// Which of the browser's responses the URL cache keeps, and how their
// bodies reach it.

#include <cstdint>
#include <string>
#include <string_view>

#include "capture/HttpResponse.h"

namespace tavikon {

// Bodies up to this size are taken from the browser's memory; larger ones
// are fetched to disk again, as media are.
inline constexpr uint64_t kMaxBodyInMemory = 4 * 1024 * 1024;
// Longer URLs are not kept (Internet Explorer's limit).
inline constexpr size_t kMaxCachedUrl = 2083;

enum class TCaptureWay {
  Skip,   // not kept
  Body,   // the body the browser holds is kept when the load finishes
  Fetch,  // fetched whole in the background, written to disk as it comes
};

// The way for a response to a request with this method. Only GET responses
// of http(s) URLs that may be stored are kept: media (whether the whole file
// or a range of it came) and bodies that are too large or of unknown size
// and not text go the Fetch way; other whole (200) responses the Body way.
// Segments of streams (MediaType.h) are skipped: the recording keeps them.
TCaptureWay DecideCapture(std::string_view method, const THttpResponse& response);

// Whether the URL is one the cache keeps entries for: http(s), not too long.
bool IsCacheableUrl(std::string_view url);

// The URL without its fragment, as the cache keys it.
std::string CacheUrl(std::string_view url);

// Why a body of this size is not the whole of the response's, or "" when it
// is: larger than the bound, or unlike the length the server announced (a
// transfer that was cut short, or a server that miscounted).
std::string BodyMismatch(const THttpResponse& response, uint64_t size, uint64_t bound);

// Whether the bytes the browser hands over for a finished load are a body it
// kept. For fetch and XHR answers and for media it keeps none and hands over
// a single NUL byte instead (for an empty body too), so one NUL byte is never
// taken for a body, whatever the response's headers say.
bool IsKeptBody(std::string_view body);

}  // namespace tavikon
