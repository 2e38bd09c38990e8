/*
 * Wraps the body in a WebKit response with its headers and finishes the request with it; the
 * caller keeps its own reference to the body and drops it afterwards.
 */
#include "gtk/SchemeResponse.h"

namespace tavikon {

void FinishSchemeRequest(WebKitURISchemeRequest* request, GInputStream* body, gint64 size, const char* contentType) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, size);
  webkit_uri_scheme_response_set_content_type(response, contentType);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // The response takes ownership of the headers, so they are not unreferenced here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace tavikon
