// How many requests of a follow run at once on each server (host and port).
#pragma once

#include <map>
#include <string>

namespace tavikon::follow {

class TServerSlots {
 public:
  explicit TServerSlots(unsigned perServer) : FPerServer(perServer ? perServer : 1) {}
  // Takes a slot on the URL's server; false when all of its slots are taken.
  bool Take(const std::string& url);
  // Gives back a slot Take gave for this URL.
  void Give(const std::string& url);

 private:
  unsigned FPerServer;
  std::map<std::string, unsigned> FRunning;
};

}  // namespace tavikon::follow
