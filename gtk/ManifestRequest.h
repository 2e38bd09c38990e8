#pragma once
// A manifest a page loaded, fetched once more as the browser would fetch
// it (the session's cookies for its URL, the browser's User-Agent, the page
// as Referer, certificates checked against the system's authorities), for
// its body: WebKit keeps none of the fetch and XHR answers players load
// their manifests with.

#include <functional>
#include <memory>
#include <string>

#include "follow/FollowFetch.h"

namespace tavikon {

struct TManifestBody {
  bool Ok = false;
  std::string Url;          // after redirects
  std::string ContentType;  // as the server gave it
  std::string Body;
  std::string Error;        // why not, when not
};

class TManifestRequest {
 public:
  // Larger bodies are refused; 30 seconds without a byte end the request.
  static constexpr size_t kMaxBody = 8u << 20;
  static constexpr unsigned kStallSeconds = 30;

  // done runs once, from the main loop, unless the request goes first; it
  // may destroy the request.
  TManifestRequest(std::string url, follow::TFollowRequestContext context, follow::TCookieLookup cookies,
                   std::function<void(TManifestBody)> done);
  // Cancels what is running.
  ~TManifestRequest();
  TManifestRequest(const TManifestRequest&) = delete;
  TManifestRequest& operator=(const TManifestRequest&) = delete;

  void Start();

  // What the request's callbacks share with it; they may outlive it.
  struct TState;

 private:
  std::shared_ptr<TState> FState;
};

}  // namespace tavikon
