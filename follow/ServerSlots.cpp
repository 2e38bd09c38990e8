/*
 * Counts running requests per server in FRunning and pairs each with a shared slot when
 * FConnections is set. Take raises both counts and Give or GiveAll lowers both, so each successful
 * Take needs one release.
 */
#include "follow/ServerSlots.h"

#include "capture/FetchSlots.h"

namespace tavikon::follow {

TServerSlots::TServerSlots(unsigned perServer, std::shared_ptr<TServerConnections> connections,
                           std::function<void()> wake)
    : FPerServer(perServer ? perServer : 1), FConnections(std::move(connections)) {
  if (FConnections) FClient = FConnections->Join(std::move(wake));
}

TServerSlots::~TServerSlots() {
  if (FConnections) FConnections->Leave(FClient);
}

bool TServerSlots::Take(const std::string& url) {
  const std::string server = UrlServer(url);
  auto found = FRunning.find(server);
  if (found != FRunning.end() && found->second >= FPerServer) return false;
  // Asked last: the program's line for a server holds only follows that
  // could start a request there but for it.
  if (FConnections && !FConnections->Take(FClient, url)) return false;
  ++FRunning[server];
  return true;
}

void TServerSlots::Give(const std::string& url) {
  auto found = FRunning.find(UrlServer(url));
  // Nothing runs there, so no shared slot is returned that was not taken.
  if (found == FRunning.end()) return;
  if (--found->second == 0) FRunning.erase(found);
  if (FConnections) FConnections->Give(FClient, url);
}

// FRunning keeps server names, not URLs, so an address is built from the name for each slot: a
// count of 3 makes three Give calls.
void TServerSlots::GiveAll() {
  if (FConnections)
    for (auto& [server, running] : FRunning)
      for (unsigned i = 0; i < running; ++i) FConnections->Give(FClient, "http://" + server);
  FRunning.clear();
}

}  // namespace tavikon::follow
