// How many requests of a follow run at once on each server (host and port):
// a few of its own, each also needing a slot of the program's count of
// connections per server, which the other follows and fetches share.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "capture/ServerConnections.h"

namespace tavikon::follow {

class TServerSlots {
 public:
  // Without connections, only perServer counts. wake is called (later, from
  // the main loop) when a connection slot the follow waited for is kept
  // for it: it should try its waiting requests again.
  explicit TServerSlots(unsigned perServer, std::shared_ptr<TServerConnections> connections = nullptr,
                        std::function<void()> wake = {});
  // Gives back every slot still taken.
  ~TServerSlots();
  TServerSlots(const TServerSlots&) = delete;
  TServerSlots& operator=(const TServerSlots&) = delete;

  // Takes a slot on the URL's server; false when all of its slots are taken.
  bool Take(const std::string& url);
  // Gives back a slot Take gave for this URL.
  void Give(const std::string& url);
  // Gives back every slot taken (the follow's requests were cancelled).
  void GiveAll();

 private:
  unsigned FPerServer;
  std::shared_ptr<TServerConnections> FConnections;
  TServerConnections::TClient FClient = 0;
  std::map<std::string, unsigned> FRunning;
};

}  // namespace tavikon::follow
