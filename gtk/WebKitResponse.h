#pragma once
// A WebKit response as the capture logic reads it.

#include <webkit2/webkit2.h>

#include "capture/HttpResponse.h"

namespace tavikon {

// URL, status and header lines (in the order received) of a response.
THttpResponse HttpResponseOf(WebKitURIResponse* response);

}  // namespace tavikon
