/*
 * Turns a WebKit response into the capture logic's plain form, walking the headers with libsoup.
 */
#include "gtk/WebKitResponse.h"

#include <libsoup/soup.h>

namespace tavikon {

THttpResponse HttpResponseOf(WebKitURIResponse* response) {
  THttpResponse result;
  // Null is allowed and gives the result as default-constructed.
  if (response == nullptr) return result;
  const char* uri = webkit_uri_response_get_uri(response);
  result.Url = uri ? uri : "";
  result.Status = static_cast<int>(webkit_uri_response_get_status_code(response));
  // Null for a response that did not come over HTTP; Headers then gets no entries.
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    // Repeated names are not merged: two Set-Cookie lines give two entries.
    while (soup_message_headers_iter_next(&iter, &name, &value))
      result.Headers.emplace_back(name ? name : "", value ? value : "");
  }
  return result;
}

}  // namespace tavikon
