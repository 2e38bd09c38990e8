#pragma once
// A web server on a loopback address for tests of the browser against real
// HTTP, run by the test's own main loop (its answers go out while RunUntil
// turns the loop). Each path has its answer: whole, chunked, one that never
// answers, or a stream without end. It answers a bounded number of requests,
// streams for a bounded time, and stops with the test.

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavikon {

// text compressed with gzip, as a server sends "Content-Encoding: gzip".
inline std::string Gzip(const std::string& text) {
  GConverter* compressor = G_CONVERTER(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, -1));
  std::string out(text.size() + 64, '\0');
  gsize read = 0, written = 0;
  g_converter_convert(compressor, text.data(), text.size(), out.data(), out.size(), G_CONVERTER_INPUT_AT_END, &read,
                      &written, nullptr);
  g_object_unref(compressor);
  out.resize(written);
  return out;
}

class TLoopbackServer {
 public:
  enum class TKind {
    Whole,    // with its Content-Length
    Chunked,  // chunked, so no length is announced
    Stall,    // nothing is ever sent
    Endless,  // chunked: the body, then a chunk every few milliseconds until the test ends
  };
  struct TAnswer {
    TAnswer() = default;
    TAnswer(std::string type, std::string body, TKind kind = TKind::Whole,
            std::vector<std::pair<std::string, std::string>> headers = {})
        : Type(std::move(type)), Body(std::move(body)), Kind(kind), Headers(std::move(headers)) {}
    std::string Type;
    std::string Body;
    TKind Kind = TKind::Whole;
    std::vector<std::pair<std::string, std::string>> Headers;
  };

  explicit TLoopbackServer(const char* address = "127.0.0.1") : FServer(soup_server_new(nullptr, nullptr)) {
    GSocketAddress* where = g_inet_socket_address_new_from_string(address, 0);
    GError* error = nullptr;
    soup_server_listen(FServer, where, static_cast<SoupServerListenOptions>(0), &error);
    g_object_unref(where);
    if (error) {
      ADD_FAILURE() << "cannot listen on " << address << ": " << error->message;
      g_error_free(error);
    }
    GSList* uris = soup_server_get_uris(FServer);
    if (uris) {
      gchar* text = g_uri_to_string(static_cast<GUri*>(uris->data));
      FBase = text;
      g_free(text);
      if (!FBase.empty() && FBase.back() == '/') FBase.pop_back();
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    soup_server_add_handler(FServer, nullptr, Handle, this, nullptr);
  }

  ~TLoopbackServer() {
    for (auto& stream : FStreams) {
      if (stream->Timer) g_source_remove(stream->Timer);
      if (stream->Message) g_signal_handlers_disconnect_by_data(stream->Message, stream.get());
    }
    soup_server_disconnect(FServer);
    for (SoupServerMessage* message : FHeld) g_object_unref(message);
    g_object_unref(FServer);
  }
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  void Serve(const std::string& path, TAnswer answer) { FAnswers[path] = std::move(answer); }
  // The URL of a path ("/x.flv") on this server.
  std::string Url(const std::string& path) const { return FBase + path; }
  int Requests(const std::string& path) const {
    auto found = FCounts.find(path);
    return found == FCounts.end() ? 0 : found->second;
  }
  // The Cookie header of every request in order ("" for none).
  const std::vector<std::string>& Cookies() const { return FCookies; }
  // Whether every stream the server began has been closed by its client.
  bool StreamsClosed() const {
    for (const auto& stream : FStreams)
      if (stream->Message) return false;
    return true;
  }

 private:
  static constexpr int kMaxRequests = 200;
  // An endless stream: 16 KiB every 20 ms, for at most 30 s.
  static constexpr guint kChunkInterval = 20;
  static constexpr int kMaxChunks = 1500;

  struct TStream {
    SoupServerMessage* Message = nullptr;
    guint Timer = 0;
    int Chunks = 0;
  };

  static void Handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<TLoopbackServer*>(data);
    const char* cookie = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Cookie");
    self->FCookies.push_back(cookie ? cookie : "");
    int& count = self->FCounts[path];
    ++count;
    auto found = self->FAnswers.find(path);
    if (found == self->FAnswers.end() || ++self->FTotal > kMaxRequests) {
      soup_server_message_set_status(message, found == self->FAnswers.end() ? 404 : 503, nullptr);
      return;
    }
    const TAnswer& answer = found->second;
    if (answer.Kind == TKind::Stall) {
      soup_server_message_pause(message);
      self->FHeld.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
      return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_replace(headers, "Content-Type", answer.Type.c_str());
    for (const auto& [name, value] : answer.Headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    if (answer.Kind == TKind::Whole) {
      soup_message_body_append(body, SOUP_MEMORY_COPY, answer.Body.data(), answer.Body.size());
      return;
    }
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    if (answer.Kind == TKind::Chunked) {
      // Two chunks, so the body is known only at its end.
      size_t half = answer.Body.size() / 2;
      soup_message_body_append(body, SOUP_MEMORY_COPY, answer.Body.data(), half);
      soup_message_body_append(body, SOUP_MEMORY_COPY, answer.Body.data() + half, answer.Body.size() - half);
      soup_message_body_complete(body);
      return;
    }
    soup_message_body_append(body, SOUP_MEMORY_COPY, answer.Body.data(), answer.Body.size());
    auto stream = std::make_unique<TStream>();
    stream->Message = message;
    g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer s) {
                       static_cast<TStream*>(s)->Message = nullptr;
                     }), stream.get());
    stream->Timer = g_timeout_add(kChunkInterval, NextChunk, stream.get());
    self->FStreams.push_back(std::move(stream));
  }

  static gboolean NextChunk(gpointer data) {
    auto* stream = static_cast<TStream*>(data);
    if (stream->Message == nullptr || ++stream->Chunks > kMaxChunks) {
      stream->Timer = 0;
      return G_SOURCE_REMOVE;
    }
    static const std::string chunk(16 * 1024, 'v');
    soup_message_body_append(soup_server_message_get_response_body(stream->Message), SOUP_MEMORY_STATIC,
                             chunk.data(), chunk.size());
    soup_server_message_unpause(stream->Message);
    return G_SOURCE_CONTINUE;
  }

  SoupServer* FServer;
  std::string FBase;
  std::map<std::string, TAnswer> FAnswers;
  std::map<std::string, int> FCounts;
  std::vector<std::string> FCookies;
  int FTotal = 0;
  std::vector<SoupServerMessage*> FHeld;
  std::vector<std::unique_ptr<TStream>> FStreams;
};

}  // namespace tavikon
