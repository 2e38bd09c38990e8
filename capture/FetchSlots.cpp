#include "capture/FetchSlots.h"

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

bool TFetchSlots::MayStart(const std::string& host) const {
  auto running = FRunningPerHost.find(host);
  return FRunning < kMaxRunning && (running == FRunningPerHost.end() || running->second == 0);
}

void TFetchSlots::Take(const std::string& host) {
  ++FRunning;
  ++FRunningPerHost[host];
}

TSlotVerdict TFetchSlots::Add(const TFetchRequest& request) {
  std::string host = UrlServer(request.UrlUtf8);
  if (MayStart(host)) {
    Take(host);
    return TSlotVerdict::Start;
  }
  if (FWaiting.size() >= kMaxWaiting) return TSlotVerdict::Refused;
  FWaiting.push_back(request);
  return TSlotVerdict::Wait;
}

std::vector<TFetchRequest> TFetchSlots::Ended(std::string_view urlUtf8) {
  auto running = FRunningPerHost.find(UrlServer(urlUtf8));
  if (running != FRunningPerHost.end() && running->second > 0) {
    --FRunning;
    if (--running->second == 0) FRunningPerHost.erase(running);
  }
  std::vector<TFetchRequest> starting;
  for (auto waiting = FWaiting.begin(); waiting != FWaiting.end() && FRunning < kMaxRunning;) {
    std::string host = UrlServer(waiting->UrlUtf8);
    if (!MayStart(host)) {
      ++waiting;
      continue;
    }
    Take(host);
    starting.push_back(std::move(*waiting));
    waiting = FWaiting.erase(waiting);
  }
  return starting;
}

}  // namespace tavikon
