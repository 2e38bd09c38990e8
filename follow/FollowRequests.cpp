#include "follow/FollowRequests.h"

#include <chrono>
#include <vector>

#include "capture/FetchWatch.h"
#include "capture/ServerConnections.h"
#include "platform/MainLoopPost.h"

namespace tavikon::follow {

namespace {

constexpr size_t ReadBytes = 64 * 1024;
// Redirects are followed by hand, so that each hop asks for its own cookies.
constexpr int MaxRedirects = 10;
// How often the running requests are looked at for stalls.
constexpr guint WatchMilliseconds = 500;

// A URL for an error line: shortened, and its control characters (a hostile
// redirect's tab) shown as "?", so that the line stays one line.
std::string ShortUrl(const std::string& url) {
  std::string shown = url.size() > 200 ? url.substr(0, 200) + "..." : url;
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return shown;
}

bool IsTlsError(const GError* error) { return error && error->domain == G_TLS_ERROR; }

}  // namespace

struct TFollowRequests::TRequest {
  TFollowRequests* Owner = nullptr;  // null once it has finished or was cancelled
  TResource Resource;
  std::string Url;  // where the request goes now, as its decision wrote it
  TRequestDecision Decision;
  int Redirects = 0;
  uint64_t MaxBytes = 0;
  TBodySink Body;
  TDone Done;
  TFetchWatch Watch;
  GCancellable* Cancellable = g_cancellable_new();
  SoupMessage* Message = nullptr;
  GInputStream* Stream = nullptr;
  std::vector<char> Buffer = std::vector<char>(ReadBytes);
  uint64_t Received = 0;     // bytes of the response body handed on
  uint64_t Transferred = 0;  // bytes of the response body read, those skipped included
  uint64_t Skip = 0;         // bytes before the wanted range (a server that answered a range with the whole)
  uint64_t Skipped = 0;      // of them, read so far
  uint64_t Want = 0;      // bytes of the range still to take (0: all there is)
  bool Ranged = false;

  TRequest(const TResource& resource, uint64_t maxBytes, std::chrono::seconds stall, std::chrono::seconds crawl)
      : Resource(resource), Url(resource.Url), MaxBytes(maxBytes),
        Watch(std::chrono::steady_clock::now(), stall, maxBytes, crawl) {}
  ~TRequest() {
    g_clear_object(&Stream);
    g_clear_object(&Message);
    g_object_unref(Cancellable);
  }

  // What an asynchronous call is given: a hold on the request until its callback.
  static gpointer Hold(const std::shared_ptr<TRequest>& request) { return new std::shared_ptr<TRequest>(request); }
  static std::shared_ptr<TRequest> Release(gpointer data) {
    std::unique_ptr<std::shared_ptr<TRequest>> held(static_cast<std::shared_ptr<TRequest>*>(data));
    return *held;
  }

  void Send(const std::shared_ptr<TRequest>& self);
  std::string Refused(const std::string& url) const;
  std::string WholeFile(uint64_t bytes) const;
  void SendWith(const std::shared_ptr<TRequest>& self, const std::string& cookie);
  void Answered(const std::shared_ptr<TRequest>& self);
  void ReadNext(const std::shared_ptr<TRequest>& self);
  void Deliver(const char* data, size_t size, const std::shared_ptr<TRequest>& self);
  void End(TRequestResult result);
  void EndLater(const std::shared_ptr<TRequest>& self, TRequestResult result);
  static void OnSent(GObject* source, GAsyncResult* result, gpointer data);
  static void OnRead(GObject* source, GAsyncResult* result, gpointer data);
};

TFollowRequests::TFollowRequests(TFollowRequestContext context, TCookieLookup cookies, unsigned stallSeconds,
                                 unsigned crawlSeconds)
    : FContext(std::move(context)),
      FCookies(std::move(cookies)),
      FStallSeconds(stallSeconds),
      FCrawlSeconds(crawlSeconds),
      // The session's TLS database is the system's: the authorities the browser trusts.
      // libsoup's own bound of two connections per server would queue the
      // requests the follow's slots let through (TFollowLimits::PerHost);
      // the program's count per server is the bound that holds.
      FSession(soup_session_new_with_options("user-agent", FContext.UserAgent.c_str(), "max-conns-per-host",
                                             TServerConnections::kPerServer, nullptr)) {}

TFollowRequests::~TFollowRequests() {
  if (FWatch) g_source_remove(FWatch);
  for (auto& [key, request] : FRunning) {
    request->Owner = nullptr;
    g_cancellable_cancel(request->Cancellable);
  }
  FRunning.clear();
  g_object_unref(FSession);
}

void TFollowRequests::Get(const TResource& resource, uint64_t maxBytes, TBodySink body, TDone done) {
  auto request = std::make_shared<TRequest>(resource, maxBytes, std::chrono::seconds(FStallSeconds),
                                            std::chrono::seconds(FCrawlSeconds));
  request->Owner = this;
  request->Body = std::move(body);
  request->Done = std::move(done);
  FRunning.emplace(request.get(), request);
  request->Decision = DecideRequest(resource.Url, Source());
  if (request->Decision.Verdict != ERequestVerdict::Allowed) {
    request->EndLater(request, {ERequestOutcome::Fatal, request->Refused(resource.Url), {}});
    return;
  }
  request->Url = request->Decision.Url;
  if (!FWatch) FWatch = g_timeout_add(WatchMilliseconds, OnWatch, this);
  request->Send(request);
}

void TFollowRequests::Finish(TRequest& request, TRequestResult result) {
  auto found = FRunning.find(&request);
  if (found == FRunning.end()) return;
  std::shared_ptr<TRequest> held = found->second;
  FRunning.erase(found);
  request.Owner = nullptr;
  g_cancellable_cancel(request.Cancellable);
  TDone done = std::move(request.Done);
  // The last thing: the caller may end this object from its callback.
  done(std::move(result));
}

gboolean TFollowRequests::OnWatch(gpointer data) {
  auto* self = static_cast<TFollowRequests*>(data);
  if (self->FRunning.empty()) {
    self->FWatch = 0;
    return G_SOURCE_REMOVE;
  }
  auto now = std::chrono::steady_clock::now();
  std::vector<std::pair<std::shared_ptr<TRequest>, std::string>> stalled;
  for (auto& [key, request] : self->FRunning) {
    std::string why = request->Watch.Check(request->Transferred, now);
    if (!why.empty()) stalled.emplace_back(request, why);
  }
  for (auto& [request, why] : stalled)
    if (request->Owner) request->End({ERequestOutcome::Failed, ShortUrl(request->Url) + ": " + why, {}});
  return G_SOURCE_CONTINUE;
}

void TFollowRequests::TRequest::End(TRequestResult result) {
  result.Skipped = Skipped;
  if (Owner) Owner->Finish(*this, std::move(result));
}

void TFollowRequests::TRequest::EndLater(const std::shared_ptr<TRequest>& self, TRequestResult result) {
  // Shared, as the routine must be copyable; it runs once.
  auto ending = std::make_shared<TRequestResult>(std::move(result));
  PostToMainLoop([self, ending] { self->End(std::move(*ending)); });
}

std::string TFollowRequests::TRequest::Refused(const std::string& url) const {
  return ShortUrl(url) + ": refused: " + VerdictWhy(Decision.Verdict);
}

std::string TFollowRequests::TRequest::WholeFile(uint64_t bytes) const {
  return ShortUrl(Url) + ": the server sent the whole file for a range at " + std::to_string(Resource.Range->Offset) +
         ": " + std::to_string(bytes) + " bytes passed the " + std::to_string(MaxBytes) +
         " bytes left of the follow's bound";
}

void TFollowRequests::TRequest::Send(const std::shared_ptr<TRequest>& self) {
  // Only a request of the page's own site asks for cookies: the page's player
  // sends none to another site.
  if (!Decision.Cookies) {
    SendWith(self, "");
    return;
  }
  std::weak_ptr<TRequest> weak = self;
  Owner->FCookies(Url, [weak](std::string cookie) {
    std::shared_ptr<TRequest> request = weak.lock();
    if (request && request->Owner) request->SendWith(request, cookie);
  });
}

void TFollowRequests::TRequest::SendWith(const std::shared_ptr<TRequest>& self, const std::string& cookie) {
  g_clear_object(&Message);
  // The URL was parsed and written back by the decision: libsoup reads it as the decision did.
  Message = soup_message_new("GET", Url.c_str());
  if (!Message) {
    EndLater(self,
             {ERequestOutcome::Fatal, ShortUrl(Url) + ": refused: " + VerdictWhy(ERequestVerdict::Malformed), {}});
    return;
  }
  soup_message_set_flags(Message, SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(Message);
  if (!cookie.empty()) soup_message_headers_replace(headers, "Cookie", cookie.c_str());
  if (!Decision.Referer.empty()) soup_message_headers_replace(headers, "Referer", Decision.Referer.c_str());
  Ranged = Resource.Range && (Resource.Range->Offset > 0 || Resource.Range->Length > 0);
  if (Ranged) {
    const TByteRange& range = *Resource.Range;
    soup_message_headers_set_range(headers, static_cast<goffset>(range.Offset),
                                   range.Length ? static_cast<goffset>(range.Offset + range.Length - 1) : -1);
  }
  soup_session_send_async(Owner->FSession, Message, G_PRIORITY_DEFAULT, Cancellable, OnSent, Hold(self));
}

void TFollowRequests::TRequest::OnSent(GObject* source, GAsyncResult* result, gpointer data) {
  std::shared_ptr<TRequest> self = Release(data);
  GError* error = nullptr;
  GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
  if (!self->Owner) {
    if (stream) g_object_unref(stream);
    g_clear_error(&error);
    return;
  }
  if (!stream) {
    bool tls = IsTlsError(error) || soup_message_get_tls_peer_certificate_errors(self->Message) != 0;
    std::string why = ShortUrl(self->Url) + ": " + (tls ? "the server's certificate is not trusted (" : "") +
                      (error ? error->message : "no answer") + (tls ? ")" : "");
    g_clear_error(&error);
    self->End({tls ? ERequestOutcome::Fatal : ERequestOutcome::Failed, why, {}});
    return;
  }
  g_clear_object(&self->Stream);
  self->Stream = stream;
  self->Answered(self);
}

void TFollowRequests::TRequest::Answered(const std::shared_ptr<TRequest>& self) {
  guint status = soup_message_get_status(Message);
  SoupMessageHeaders* headers = soup_message_get_response_headers(Message);
  if (SOUP_STATUS_IS_REDIRECTION(status) && soup_message_headers_get_one(headers, "Location")) {
    if (++Redirects > MaxRedirects) {
      End({ERequestOutcome::Failed, ShortUrl(Url) + ": its redirects lead too far", {}});
      return;
    }
    // Each hop is judged as a request of its own: where it goes, its cookies, its Referer.
    std::string location = soup_message_headers_get_one(headers, "Location");
    Decision = DecideRequest(ParseRedirect(Url, location), Owner->Source());
    if (Decision.Verdict != ERequestVerdict::Allowed) {
      End({ERequestOutcome::Fatal, ShortUrl(Url) + ": a redirect to " + Refused(location), {}});
      return;
    }
    Url = Decision.Url;
    g_clear_object(&Stream);
    Send(self);
    return;
  }
  std::string answered = ShortUrl(Url) + ": the server answered " + std::to_string(status);
  if (status == SOUP_STATUS_FORBIDDEN || status == SOUP_STATUS_GONE) {
    End({ERequestOutcome::Expired, answered, {}});
    return;
  }
  if (status != SOUP_STATUS_OK && !(status == SOUP_STATUS_PARTIAL_CONTENT && Ranged)) {
    End({ERequestOutcome::Failed, answered, {}});
    return;
  }
  std::optional<uint64_t> announced;
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    announced = static_cast<uint64_t>(soup_message_headers_get_content_length(headers));
  if (Ranged) {
    const TByteRange& range = *Resource.Range;
    goffset start = 0, end = 0, total = 0;
    if (status == SOUP_STATUS_PARTIAL_CONTENT &&
        (!soup_message_headers_get_content_range(headers, &start, &end, &total) ||
         static_cast<uint64_t>(start) != range.Offset)) {
      End({ERequestOutcome::Failed, ShortUrl(Url) + ": the server sent another range than asked", {}});
      return;
    }
    Skip = status == SOUP_STATUS_OK ? range.Offset : 0;
    Want = range.Length;
    // What will be read: the skipped bytes count as much as the wanted ones.
    if (Want) announced = Skip + Want;
    else if (announced && Skip && *announced < Skip) announced = Skip;
    if (Skip && announced && *announced > MaxBytes) {
      End({ERequestOutcome::Fatal, WholeFile(*announced), {}});
      return;
    }
  }
  std::string why = Watch.Answered(announced);
  if (!why.empty()) {
    End({ERequestOutcome::Fatal, ShortUrl(Url) + ": " + why, {}});
    return;
  }
  ReadNext(self);
}

void TFollowRequests::TRequest::ReadNext(const std::shared_ptr<TRequest>& self) {
  g_input_stream_read_async(Stream, Buffer.data(), Buffer.size(), G_PRIORITY_DEFAULT, Cancellable, OnRead, Hold(self));
}

void TFollowRequests::TRequest::OnRead(GObject* source, GAsyncResult* result, gpointer data) {
  std::shared_ptr<TRequest> self = Release(data);
  GError* error = nullptr;
  gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (!self->Owner) {
    g_clear_error(&error);
    return;
  }
  if (got < 0) {
    bool tls = IsTlsError(error);
    std::string why = ShortUrl(self->Url) + ": " + (error ? error->message : "the connection broke");
    g_clear_error(&error);
    self->End({tls ? ERequestOutcome::Fatal : ERequestOutcome::Failed, why, {}});
    return;
  }
  if (got == 0) {
    if (self->Want > 0 || self->Skip > 0) {
      self->End({ERequestOutcome::Failed, ShortUrl(self->Url) + ": the body ended before its range", {}});
      return;
    }
    self->End({ERequestOutcome::Ok, {}, self->Redirects ? self->Url : std::string()});
    return;
  }
  self->Deliver(self->Buffer.data(), static_cast<size_t>(got), self);
}

// Hands the part of what was read that lies in the wanted range to the sink.
void TFollowRequests::TRequest::Deliver(const char* data, size_t size, const std::shared_ptr<TRequest>& self) {
  size_t skipped = static_cast<size_t>(std::min<uint64_t>(Skip, size));
  Skip -= skipped;
  Skipped += skipped;
  data += skipped;
  size -= skipped;
  if (Want > 0 && size > Want) size = static_cast<size_t>(Want);
  Received += size;
  Transferred += skipped + size;
  if (Transferred > MaxBytes && Skipped > 0) {
    End({ERequestOutcome::Fatal, WholeFile(Transferred), {}});
    return;
  }
  if (Received > MaxBytes) {
    End({ERequestOutcome::Fatal, ShortUrl(Url) + ": it is larger than the cache's limit of " +
                                     std::to_string(MaxBytes) + " bytes", {}});
    return;
  }
  std::string why;
  if (size > 0 && !Body(data, size, why)) {
    End({ERequestOutcome::Fatal, why, {}});
    return;
  }
  if (Want > 0 && (Want -= size) == 0) {
    End({ERequestOutcome::Ok, {}, Redirects ? Url : std::string()});
    return;
  }
  ReadNext(self);
}

}  // namespace tavikon::follow
