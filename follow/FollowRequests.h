// The HTTP requests of one follow, sent as the page's own player would have
// the browser send them (follow/RequestPolicy): each URL parsed once, a URL
// that parsers read differently or an http one from an https page refused;
// the browser's cookies for the request's own URL only when it is of the
// page's site; the Referer that strict-origin-when-cross-origin gives; the
// browser's User-Agent. Each redirect's hop is judged again. TLS is checked
// against the system's authorities and any error ends the follow: there is
// no way to accept a certificate the system does not trust. Bodies are
// handed on as they arrive; a request that receives nothing for the stall
// time, crawls, or passes its size bound, stops.
#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "capture/FetchWatch.h"
#include "follow/FollowContext.h"
#include "follow/RequestPolicy.h"
#include "manifests/Presentation.h"

namespace tavikon::follow {

enum class ERequestOutcome {
  Ok,
  Expired,  // 403 or 410: a signed URL that has expired, worth a fresh playlist
  Failed,   // worth another try: another status, a broken connection, a stall
  Fatal,    // the follow ends: a TLS error, too large, the body could not be kept, a request refused
};

struct TRequestResult {
  ERequestOutcome Outcome = ERequestOutcome::Failed;
  std::string Error;     // why, when not Ok
  std::string FinalUrl;  // where redirects led; empty when there were none
  // Bytes received before the range asked for (a server that answered it
  // with the whole file): never handed on, yet they count toward the bound.
  uint64_t Skipped = 0;
};

class TFollowRequests {
 public:
  // Takes the body's bytes as they arrive; false (with why) ends the request as Fatal.
  using TBodySink = std::function<bool(const char* data, size_t size, std::string& error)>;
  using TDone = std::function<void(TRequestResult)>;

  // crawlSeconds: the time over which a request must average 1 KB a second
  // once its body flows (capture/FetchWatch).
  TFollowRequests(TFollowRequestContext context, TCookieLookup cookies, unsigned stallSeconds,
                  unsigned crawlSeconds = static_cast<unsigned>(kFetchCrawlTime.count()));
  // Every request still running is cancelled; their callbacks are never called.
  ~TFollowRequests();
  TFollowRequests(const TFollowRequests&) = delete;
  TFollowRequests& operator=(const TFollowRequests&) = delete;

  // GETs the resource (its byte range, when it has one). A body larger than
  // maxBytes ends the request as Fatal; bytes a server sends before the range
  // (answering it with the whole file) count toward it. `done` is called once, on the main
  // loop, never from within Get.
  void Get(const TResource& resource, uint64_t maxBytes, TBodySink body, TDone done);

 private:
  struct TRequest;
  static gboolean OnWatch(gpointer data);
  void Finish(TRequest& request, TRequestResult result);
  TRequestSource Source() const { return {FContext.PageUrl, FContext.SiteUrl}; }

  TFollowRequestContext FContext;
  TCookieLookup FCookies;
  unsigned FStallSeconds;
  unsigned FCrawlSeconds;
  SoupSession* FSession;
  std::map<TRequest*, std::shared_ptr<TRequest>> FRunning;
  guint FWatch = 0;
};

}  // namespace tavikon::follow
