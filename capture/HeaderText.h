#pragma once
// The header text a cache entry keeps, as Internet Explorer stored it: the
// status line, the response's header lines, a blank line, each ending CR LF.

#include <string>

#include "capture/HttpResponse.h"

namespace tavikon {

// The longest header text kept; lines that would pass it are left out.
inline constexpr size_t kMaxHeaderText = 32 * 1024;

// The text for a response whose body is stored as WebKit decoded it. Header
// lines with bytes a header cannot hold (control characters, a name that is
// no token) are left out rather than mended; so are cookies the server set,
// which a cache file anyone can read must not carry, and the encoding and
// length of a compressed transfer, which no longer describe the stored file.
std::string IeHeaderText(const THttpResponse& response);

// The standard reason phrase of a status code; "" for one it does not know.
const char* ReasonPhrase(int status);

}  // namespace tavikon
