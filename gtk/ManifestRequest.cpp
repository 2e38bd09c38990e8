/*
 * Fetches one URL with a GET through libsoup and gathers the body in memory, without blocking the
 * main loop. Start looks up the cookies, Send sends the message, OnResponse checks the status and
 * notes the final address and content type, and ReadMore and OnChunk take turns until the body
 * ends. The steps share one reference-counted state, which a pending libsoup or GIO call keeps
 * alive even when the request object is gone. Its Over flag marks the end: a callback that finds
 * it set frees what it was given and stops.
 */
#include "gtk/ManifestRequest.h"

#include <libsoup/soup.h>

namespace tavikon {
namespace {

constexpr gsize kChunk = 64 * 1024;

}  // namespace

struct TManifestRequest::TState {
  std::string Url;
  follow::TFollowRequestContext Context;
  follow::TCookieLookup Cookies;
  std::function<void(TManifestBody)> Done;
  bool Over = false;
  GCancellable* Cancel = g_cancellable_new();
  SoupSession* Session = nullptr;
  SoupMessage* Message = nullptr;
  GInputStream* Body = nullptr;
  TManifestBody Result;

  // Runs once neither the request nor a pending call holds the state. Pointers still null belong
  // to steps that were not reached.
  ~TState() {
    if (Body) g_object_unref(Body);
    if (Message) g_object_unref(Message);
    if (Session) g_object_unref(Session);
    g_object_unref(Cancel);
  }
  // Ends the request with the result so far, or with an error.
  void Finish(std::string error = "") {
    // Done runs at most once, as a second end finds Over set. Done may destroy the request, so
    // callers hold their own TStatePtr while this runs.
    if (Over) return;
    Over = true;
    Result.Ok = error.empty();
    Result.Error = std::move(error);
    if (!Result.Ok) Result.Body.clear();
    Done(std::move(Result));
  }
};

namespace {

using TStatePtr = std::shared_ptr<TManifestRequest::TState>;

// What a callback holds of the request: freed with the callback.
TStatePtr* Hold(const TStatePtr& state) { return new TStatePtr(state); }
// Pairs with one Hold. GIO calls back once even after a cancel, so the heap copy is freed here,
// and the returned pointer keeps the state for the rest of the callback.
TStatePtr Take(gpointer data) {
  std::unique_ptr<TStatePtr> held(static_cast<TStatePtr*>(data));
  return *held;
}

void OnChunk(GObject* stream, GAsyncResult* result, gpointer data);

void ReadMore(const TStatePtr& state) {
  g_input_stream_read_bytes_async(state->Body, kChunk, G_PRIORITY_DEFAULT, state->Cancel, OnChunk, Hold(state));
}

void OnChunk(GObject* stream, GAsyncResult* result, gpointer data) {
  TStatePtr state = Take(data);
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
  if (state->Over) {
    if (error) g_error_free(error);
    if (bytes) g_bytes_unref(bytes);
    return;
  }
  if (!bytes) {
    std::string why = error && error->message ? error->message : "the connection failed";
    if (error) g_error_free(error);
    return state->Finish(why);
  }
  gsize size = 0;
  const char* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // An empty chunk is the end of the stream; a failed read came as null above.
  if (size == 0) {
    g_bytes_unref(bytes);
    return state->Finish();
  }
  // Checked before the append, so the body stays within the limit: at 8 MiB, 128 full chunks of 64
  // KiB just fit, and one byte more ends the request.
  if (state->Result.Body.size() + size > TManifestRequest::kMaxBody) {
    g_bytes_unref(bytes);
    return state->Finish("it is larger than " + std::to_string(TManifestRequest::kMaxBody >> 20) + " MiB");
  }
  state->Result.Body.append(chunk, size);
  g_bytes_unref(bytes);
  ReadMore(state);
}

void OnResponse(GObject* session, GAsyncResult* result, gpointer data) {
  TStatePtr state = Take(data);
  GError* error = nullptr;
  GInputStream* body = soup_session_send_finish(SOUP_SESSION(session), result, &error);
  if (state->Over) {
    if (error) g_error_free(error);
    if (body) g_object_unref(body);
    return;
  }
  if (!body) {
    std::string why = error && error->message ? error->message : "the request failed";
    if (error) g_error_free(error);
    return state->Finish(why);
  }
  // Stored before the status check, so that the state's destructor releases the stream on a
  // refused status too.
  state->Body = body;
  const guint status = soup_message_get_status(state->Message);
  if (status < 200 || status > 299) return state->Finish("the server answered " + std::to_string(status));
  char* url = g_uri_to_string(soup_message_get_uri(state->Message));
  state->Result.Url = url ? url : state->Url;
  g_free(url);
  const char* type = soup_message_headers_get_one(soup_message_get_response_headers(state->Message), "Content-Type");
  state->Result.ContentType = type ? type : "";
  ReadMore(state);
}

void Send(const TStatePtr& state, const std::string& cookieHeader) {
  state->Message = soup_message_new(SOUP_METHOD_GET, state->Url.c_str());
  if (!state->Message) return state->Finish("its address is not one to fetch");
  SoupMessageHeaders* headers = soup_message_get_request_headers(state->Message);
  if (!cookieHeader.empty()) soup_message_headers_replace(headers, "Cookie", cookieHeader.c_str());
  if (!state->Context.PageUrl.empty()) soup_message_headers_replace(headers, "Referer", state->Context.PageUrl.c_str());
  // No session of its own keeps cookies: only those looked up go out, and
  // none a redirect's answer sets comes back into the browser's.
  state->Session = soup_session_new_with_options("user-agent", state->Context.UserAgent.c_str(), "timeout",
                                                 TManifestRequest::kStallSeconds, nullptr);
  soup_session_send_async(state->Session, state->Message, G_PRIORITY_DEFAULT, state->Cancel, OnResponse,
                          Hold(state));
}

}  // namespace

TManifestRequest::TManifestRequest(std::string url, follow::TFollowRequestContext context,
                                   follow::TCookieLookup cookies, std::function<void(TManifestBody)> done)
    : FState(std::make_shared<TState>()) {
  FState->Url = std::move(url);
  FState->Context = std::move(context);
  FState->Cookies = std::move(cookies);
  FState->Done = std::move(done);
}

TManifestRequest::~TManifestRequest() {
  // Over goes first, so that whatever the cancel sets off finds the request ended and does not run
  // Done.
  FState->Over = true;
  g_cancellable_cancel(FState->Cancel);
}

void TManifestRequest::Start() {
  // The lookup holds the state weakly: if the request goes before the cookies come, nothing is
  // sent.
  std::weak_ptr<TState> weak = FState;
  FState->Cookies(FState->Url, [weak](std::string header) {
    if (TStatePtr state = weak.lock(); state && !state->Over) Send(state, header);
  });
}

}  // namespace tavikon
