#pragma once
// The answer to a request of one of the program's own URI schemes.

#include <webkit2/webkit2.h>

namespace tavikon {

// Finishes the request with body (size bytes, -1 when unknown) under a real
// Content-Type header, readable from pages of any origin (what may be read
// was decided before) and never stored.
void FinishSchemeRequest(WebKitURISchemeRequest* request, GInputStream* body, gint64 size, const char* contentType);

}  // namespace tavikon
