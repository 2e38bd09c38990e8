#pragma once
// A web server on a loopback address for the follow's tests, run by the
// test's own main loop: it serves files of a folder (byte ranges too), or
// HTTPS with a certificate no authority signed, logs what each request
// carried, and answers as a test's hook says (an error status, nothing at
// all, a byte now and then, the whole file for a range). It answers a bounded number of requests and stops with the test.

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tavikon::follow::testing {

struct TLoggedRequest {
  std::string Path;
  std::string Query;
  std::string Cookie;
  std::string Referer;
  std::string UserAgent;
  std::string Range;
};

class TMediaServer {
 public:
  // What the hook says to a request: serve it, answer with a status (a
  // redirect with its Location), never answer, announce a body and send
  // one byte of it every TrickleMilliseconds, or serve the whole file
  // whatever range was asked.
  struct TAnswer {
    int Status = 0;  // 0: serve the file
    bool Stall = false;
    std::string Location;
    size_t Trickle = 0;  // the length announced
    bool IgnoreRange = false;
  };
  static constexpr guint TrickleMilliseconds = 200;
  static TAnswer Normally() { return {}; }
  static TAnswer Status(int status) { return {status, false, {}}; }
  static TAnswer Redirect(std::string location) { return {302, false, std::move(location)}; }
  static TAnswer Never() { return {0, true, {}}; }
  static TAnswer Trickle(size_t announced) { return {0, false, {}, announced}; }
  static TAnswer WholeFile() { return {0, false, {}, 0, true}; }
  using THook = std::function<TAnswer(const TLoggedRequest&)>;

  // HTTPS when certificate (PEM with its key) is given.
  TMediaServer(const char* address, std::string folder, const std::string& certificatePem = {})
      : FFolder(std::move(folder)) {
    GTlsCertificate* certificate = nullptr;
    if (!certificatePem.empty()) {
      GError* error = nullptr;
      certificate = g_tls_certificate_new_from_pem(certificatePem.c_str(), -1, &error);
      if (error) {
        ADD_FAILURE() << "no certificate: " << error->message;
        g_error_free(error);
      }
    }
    FServer = certificate ? soup_server_new("tls-certificate", certificate, nullptr) : soup_server_new(nullptr, nullptr);
    if (certificate) g_object_unref(certificate);
    FBase = Listen(address, certificate != nullptr);
    soup_server_add_handler(FServer, nullptr, Handle, this, nullptr);
  }

  ~TMediaServer() {
    for (guint timer : FTimers) g_source_remove(timer);
    soup_server_disconnect(FServer);
    for (SoupServerMessage* message : FHeld) g_object_unref(message);
    g_object_unref(FServer);
  }
  TMediaServer(const TMediaServer&) = delete;
  TMediaServer& operator=(const TMediaServer&) = delete;

  std::string Url(const std::string& path) const { return FBase + path; }
  // Serves this text at the path instead of a file (a playlist the test wrote).
  void Serve(const std::string& path, std::string body) { FTexts[path] = std::move(body); }
  void SetHook(THook hook) { FHook = std::move(hook); }
  const std::vector<TLoggedRequest>& Log() const { return FLog; }
  // The most requests it had in hand at once.
  int MostAtOnce() const { return FMostAtOnce; }
  // Every answer waits this long before it goes, so that requests overlap.
  void SetDelay(guint milliseconds) { FDelay = milliseconds; }
  int Requests(const std::string& path) const {
    int count = 0;
    for (const TLoggedRequest& request : FLog) count += request.Path == path;
    return count;
  }

 private:
  static constexpr int MaxRequests = 400;

  // Listens on a port the system picks; the base URL of the server ("" when it cannot).
  std::string Listen(const char* address, bool https) {
    GError* error = nullptr;
    GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &error);
    GSocketAddress* where = g_inet_socket_address_new_from_string(address, 0);
    bool listening = socket && g_socket_bind(socket, where, TRUE, &error) && g_socket_listen(socket, &error) &&
                     soup_server_listen_socket(FServer, socket, https ? SOUP_SERVER_LISTEN_HTTPS : SoupServerListenOptions(0),
                                               &error);
    g_object_unref(where);
    std::string base;
    if (listening) {
      GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
      base = std::string(https ? "https://" : "http://") + address + ":" +
             std::to_string(g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound)));
      g_object_unref(bound);
    } else {
      ADD_FAILURE() << "cannot listen on " << address << ": " << (error ? error->message : "?");
    }
    g_clear_error(&error);
    if (socket) g_object_unref(socket);
    return base;
  }

  static std::string Header(SoupServerMessage* message, const char* name) {
    const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
    return value ? value : "";
  }

  static void Handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<TMediaServer*>(data);
    GUri* uri = soup_server_message_get_uri(message);
    TLoggedRequest logged{path, g_uri_get_query(uri) ? g_uri_get_query(uri) : "", Header(message, "Cookie"),
                          Header(message, "Referer"), Header(message, "User-Agent"), Header(message, "Range")};
    self->FLog.push_back(logged);
    if (static_cast<int>(self->FLog.size()) > MaxRequests) {
      soup_server_message_set_status(message, 503, nullptr);
      return;
    }
    ++self->FAtOnce;
    self->FMostAtOnce = std::max(self->FMostAtOnce, self->FAtOnce);
    g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer server) {
                       --static_cast<TMediaServer*>(server)->FAtOnce;
                     }), self);
    if (self->FDelay) {
      soup_server_message_pause(message);
      g_timeout_add(self->FDelay, [](gpointer held) -> gboolean {
        soup_server_message_unpause(SOUP_SERVER_MESSAGE(held));
        g_object_unref(held);
        return G_SOURCE_REMOVE;
      }, g_object_ref(message));
    }
    TAnswer answer = self->FHook ? self->FHook(logged) : TAnswer{};
    if (answer.Stall) {
      soup_server_message_pause(message);
      self->FHeld.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
      return;
    }
    if (answer.Trickle) {
      self->TrickleOut(message, answer.Trickle);
      return;
    }
    if (answer.Status) {
      soup_server_message_set_status(message, answer.Status, nullptr);
      if (!answer.Location.empty())
        soup_message_headers_replace(soup_server_message_get_response_headers(message), "Location",
                                     answer.Location.c_str());
      return;
    }
    std::optional<std::string> body = self->Body(path);
    if (!body) {
      soup_server_message_set_status(message, 404, nullptr);
      return;
    }
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    // libsoup answers a range of a whole body by itself, unless it sees none asked.
    if (answer.IgnoreRange) soup_message_headers_remove(soup_server_message_get_request_headers(message), "Range");
    SoupRange* ranges = nullptr;
    int count = 0;
    if (!answer.IgnoreRange &&
        soup_message_headers_get_ranges(soup_server_message_get_request_headers(message), body->size(), &ranges,
                                        &count) &&
        count == 1) {
      goffset start = ranges[0].start, end = ranges[0].end;
      soup_message_headers_free_ranges(soup_server_message_get_request_headers(message), ranges);
      soup_server_message_set_status(message, 206, nullptr);
      soup_message_headers_set_content_range(headers, start, end, static_cast<goffset>(body->size()));
      *body = body->substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1));
    } else {
      soup_server_message_set_status(message, 200, nullptr);
    }
    soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_COPY, body->data(), body->size());
  }

  // Announces `announced` bytes and sends one byte every TrickleMilliseconds,
  // until the server goes.
  void TrickleOut(SoupServerMessage* message, size_t announced) {
    soup_server_message_set_status(message, 200, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CONTENT_LENGTH);
    soup_message_headers_set_content_length(headers, static_cast<goffset>(announced));
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_STATIC, "x", 1);
    FHeld.push_back(SOUP_SERVER_MESSAGE(g_object_ref(message)));
    g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage* done, gpointer) {
                       g_object_set_data(G_OBJECT(done), "finished", done);
                     }), nullptr);
    FTimers.push_back(g_timeout_add(TrickleMilliseconds, [](gpointer held) -> gboolean {
      auto* trickled = SOUP_SERVER_MESSAGE(held);
      if (g_object_get_data(G_OBJECT(trickled), "finished")) return G_SOURCE_CONTINUE;
      soup_message_body_append(soup_server_message_get_response_body(trickled), SOUP_MEMORY_STATIC, "x", 1);
      soup_server_message_unpause(trickled);
      return G_SOURCE_CONTINUE;
    }, message));
  }

  std::optional<std::string> Body(const std::string& path) const {
    auto text = FTexts.find(path);
    if (text != FTexts.end()) return text->second;
    if (path.find("..") != std::string::npos) return std::nullopt;
    std::ifstream in(FFolder + path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::string FFolder;
  SoupServer* FServer = nullptr;
  std::string FBase;
  std::map<std::string, std::string> FTexts;
  THook FHook;
  std::vector<TLoggedRequest> FLog;
  guint FDelay = 0;
  int FAtOnce = 0;
  int FMostAtOnce = 0;
  std::vector<SoupServerMessage*> FHeld;
  std::vector<guint> FTimers;
};

}  // namespace tavikon::follow::testing
