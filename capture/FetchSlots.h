#pragma once
// Which of the media fetches run: a few at once and one per host, so a host
// that stalls holds a single slot while other hosts' fetches go on; the rest
// wait in the order they came.

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

  TSlotVerdict Add(const TFetchRequest& request);
  // A running fetch of this URL ended. The waiting fetches that start now,
  // their slots taken, in the order they came.
  std::vector<TFetchRequest> Ended(std::string_view urlUtf8);

 private:
  bool MayStart(const std::string& host) const;
  void Take(const std::string& host);

  size_t FRunning = 0;
  std::map<std::string, size_t> FRunningPerHost;
  std::deque<TFetchRequest> FWaiting;
};

// The host and port of a URL, lower-cased ("example.com:8080"); what names
// one server for the slots.
std::string UrlServer(std::string_view url);

}  // namespace tavikon
