#pragma once
// The times a cache entry keeps, read from a response's headers.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

#include "capture/HttpResponse.h"

namespace tavikon {

// An HTTP date in any of the three forms servers send (RFC 1123, RFC 850,
// asctime), as seconds since 1970 UTC; nullopt for anything else.
std::optional<time_t> ParseHttpDate(std::string_view text);

// Seconds since 1970 as a FILETIME (100 ns units since 1601); 0 for a time
// before 1601.
uint64_t FileTimeFromUnix(time_t seconds);

// When the entry expires, as a FILETIME: Cache-Control's max-age counted
// from now wins over Expires; an Expires that is no date means already
// expired (now); 0 when the response says neither.
uint64_t ExpireFileTime(const THttpResponse& response, time_t now);

// Last-Modified as a FILETIME; 0 when it is missing or no date.
uint64_t LastModifiedFileTime(const THttpResponse& response);

// Whether one of the response's Cache-Control directives is this one (a
// name such as "no-store"; any case).
bool HasCacheDirective(const THttpResponse& response, std::string_view directive);

}  // namespace tavikon
