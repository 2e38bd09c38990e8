#pragma once
// Which of the media fetches run: a few at once and one per host, so a host
// that stalls holds a single slot while other hosts' fetches go on; the rest
// wait in the order they came. Each also needs a slot of the program's count
// of connections per server, which the follows share.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture/ServerConnections.h"

namespace tavikon {

struct TFetchRequest {
  std::string UrlUtf8;
  std::string UrlGb18030;
  // The page the fetch was asked for on (TMediaFetch counts pages).
  unsigned Page = 0;
};

enum class TSlotVerdict {
  Start,    // the slot is taken: start it now
  Wait,     // queued; Ended hands it out when its turn comes
  Refused,  // too many wait already
};

class TFetchSlots {
 public:
  static constexpr size_t kMaxRunning = 4;
  static constexpr size_t kMaxWaiting = 64;

  // Without connections, only the rules above count.
  TFetchSlots() = default;
  // wake is called (later, from the main loop) when a connection slot that
  // a waiting fetch waited for is kept for it: Resume then starts it.
  TFetchSlots(std::shared_ptr<TServerConnections> connections, std::function<void()> wake);
  ~TFetchSlots();
  TFetchSlots(const TFetchSlots&) = delete;
  TFetchSlots& operator=(const TFetchSlots&) = delete;

  TSlotVerdict Add(const TFetchRequest& request);
  // A running fetch of this URL ended. The waiting fetches that start now,
  // their slots taken, in the order they came.
  std::vector<TFetchRequest> Ended(std::string_view urlUtf8);
  // The waiting fetches that may start now, their slots taken.
  std::vector<TFetchRequest> Resume();

 private:
  // Takes the slots of a fetch of this URL on host, if they are free.
  bool TryTake(const std::string& host, std::string_view url);

  std::shared_ptr<TServerConnections> FConnections;
  TServerConnections::TClient FClient = 0;
  size_t FRunning = 0;
  std::map<std::string, size_t> FRunningPerHost;
  std::deque<TFetchRequest> FWaiting;
};

// The host and port of a URL, lower-cased ("example.com:8080"); what names
// one server for the slots.
std::string UrlServer(std::string_view url);

}  // namespace tavikon
