/*
 * Hands out fetch slots under three limits: the total running, one per host, and the shared
 * connections per server. Add and Resume both go through TryTake, which changes the counts only
 * when every limit allows the fetch. Each started fetch must be matched by one Ended with a URL of
 * the same server, since that name finds the slot to free.
 */
#include "capture/FetchSlots.h"

#include <algorithm>
#include <utility>

#include "capture/HttpResponse.h"

namespace tavikon {

std::string UrlServer(std::string_view url) {
  size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest = rest.substr(at + 1);
  return AsciiLower(rest);
}

TFetchSlots::TFetchSlots(std::shared_ptr<TServerConnections> connections, std::function<void()> wake)
    : FConnections(std::move(connections)) {
  if (FConnections) FClient = FConnections->Join(std::move(wake));
}

TFetchSlots::~TFetchSlots() {
  if (FConnections) FConnections->Leave(FClient);
}

bool TFetchSlots::TryTake(const std::string& host, std::string_view url) {
  auto running = FRunningPerHost.find(host);
  if (FRunning >= kMaxRunning || (running != FRunningPerHost.end() && running->second > 0)) return false;
  // Asked last: a server's line holds only fetches that could start but for it.
  if (FConnections && !FConnections->Take(FClient, url)) return false;
  ++FRunning;
  ++FRunningPerHost[host];
  return true;
}

TSlotVerdict TFetchSlots::Add(const TFetchRequest& request) {
  std::string host = UrlServer(request.UrlUtf8);
  // A fetch of a host that others wait for waits behind them.
  const bool hostWaits = std::any_of(FWaiting.begin(), FWaiting.end(),
                                     [&](const TFetchRequest& waiting) { return UrlServer(waiting.UrlUtf8) == host; });
  // When the host already has a waiting fetch, TryTake is not even called, as a newcomer could
  // otherwise pass it.
  if (!hostWaits && TryTake(host, request.UrlUtf8)) return TSlotVerdict::Start;
  if (FWaiting.size() >= kMaxWaiting) return TSlotVerdict::Refused;
  FWaiting.push_back(request);
  return TSlotVerdict::Wait;
}

std::vector<TFetchRequest> TFetchSlots::Ended(std::string_view urlUtf8) {
  auto running = FRunningPerHost.find(UrlServer(urlUtf8));
  // An Ended with no running fetch on that server frees nothing, which keeps the unsigned counts
  // from wrapping; the queue is still tried.
  if (running != FRunningPerHost.end() && running->second > 0) {
    --FRunning;
    if (--running->second == 0) FRunningPerHost.erase(running);
    if (FConnections) FConnections->Give(FClient, urlUtf8);
  }
  return Resume();
}

std::vector<TFetchRequest> TFetchSlots::Resume() {
  std::vector<TFetchRequest> starting;
  for (auto waiting = FWaiting.begin(); waiting != FWaiting.end() && FRunning < kMaxRunning;) {
    // A blocked fetch is stepped over, not waited for, so other hosts' later fetches can start.
    // Order holds within a host.
    if (!TryTake(UrlServer(waiting->UrlUtf8), waiting->UrlUtf8)) {
      ++waiting;
      continue;
    }
    starting.push_back(std::move(*waiting));
    waiting = FWaiting.erase(waiting);
  }
  return starting;
}

}  // namespace tavikon
