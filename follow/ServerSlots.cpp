#include "follow/ServerSlots.h"

#include "capture/FetchSlots.h"

namespace tavikon::follow {

bool TServerSlots::Take(const std::string& url) {
  unsigned& running = FRunning[UrlServer(url)];
  if (running >= FPerServer) return false;
  ++running;
  return true;
}

void TServerSlots::Give(const std::string& url) {
  auto found = FRunning.find(UrlServer(url));
  if (found == FRunning.end()) return;
  if (--found->second == 0) FRunning.erase(found);
}

}  // namespace tavikon::follow
