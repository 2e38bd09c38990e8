// The HTTP requests of one follow, sent as the browser would send them: with
// the cookies the browser gives for each request's own URL (a redirect asks
// again for its new URL), the browser's User-Agent, and the page as Referer.
// TLS is checked against the system's authorities and any error ends the
// follow: there is no way to accept a certificate the system does not trust.
// Bodies are handed on as they arrive; a request that receives nothing for
// the stall time, or passes its size bound, stops.
#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "follow/FollowContext.h"
#include "manifests/Presentation.h"

namespace tavikon::follow {

enum class ERequestOutcome {
  Ok,
  Expired,  // 403 or 410: a signed URL that has expired, worth a fresh playlist
  Failed,   // worth another try: another status, a broken connection, a stall
  Fatal,    // the follow ends: a TLS error, too large, the body could not be kept
};

struct TRequestResult {
  ERequestOutcome Outcome = ERequestOutcome::Failed;
  std::string Error;     // why, when not Ok
  std::string FinalUrl;  // where redirects led; empty when there were none
};

class TFollowRequests {
 public:
  // Takes the body's bytes as they arrive; false (with why) ends the request as Fatal.
  using TBodySink = std::function<bool(const char* data, size_t size, std::string& error)>;
  using TDone = std::function<void(TRequestResult)>;

  TFollowRequests(TFollowRequestContext context, TCookieLookup cookies, unsigned stallSeconds);
  // Every request still running is cancelled; their callbacks are never called.
  ~TFollowRequests();
  TFollowRequests(const TFollowRequests&) = delete;
  TFollowRequests& operator=(const TFollowRequests&) = delete;

  // GETs the resource (its byte range, when it has one). A body larger than
  // maxBytes ends the request as Fatal. `done` is called once, on the main
  // loop, never from within Get.
  void Get(const TResource& resource, uint64_t maxBytes, TBodySink body, TDone done);

 private:
  struct TRequest;
  static gboolean OnWatch(gpointer data);
  void Finish(TRequest& request, TRequestResult result);

  TFollowRequestContext FContext;
  TCookieLookup FCookies;
  unsigned FStallSeconds;
  SoupSession* FSession;
  std::map<TRequest*, std::shared_ptr<TRequest>> FRunning;
  guint FWatch = 0;
};

}  // namespace tavikon::follow
