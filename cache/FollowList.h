#pragma once
// The whole videos being fetched in the background from the manifests pages
// play (the follows), as the list page shows them above its entries: the
// window's follows implement this, tests fake it. The list is read at each
// refresh; a follow's row names it by an id of this run, which its stop
// link carries back.

#include <cstdint>
#include <string>
#include <vector>

namespace tavikon {

struct TFollowSummary {
  uint64_t Id = 0;
  // The title its video is filed under (from the web page: any text).
  std::string TitleUtf8;
  // Waiting for its turn: nothing fetched yet.
  bool Waiting = false;
  double Fraction = 0;  // of the whole work, 0..1
  uint64_t BytesDone = 0;
};

class IFollowList {
 public:
  virtual ~IFollowList() = default;
  // The follows that run or wait, in the order they came.
  virtual std::vector<TFollowSummary> FollowSummaries() const = 0;
  // Ends the follow named by id, dropping what it fetched; what its page
  // played stays kept as a recording. False, with nothing done, when the
  // id names no follow that runs or waits.
  virtual bool StopFollow(uint64_t id) = 0;
};

}  // namespace tavikon
