// The segment files a build reads while the fetch still runs: the fetch
// marks each file whole once it is, or closes the gate when it ends without
// the rest.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "streams/SegmentWait.h"

namespace tavikon::follow {

class TSegmentGate {
 public:
  void Ready(const std::string& file);
  // No more files come.
  void Close();
  // Waits up to a tenth of a second for the file (from the build's thread).
  streams::ESegmentReady Wait(const std::string& file);

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::set<std::string> FReady;
  bool FClosed = false;
};

}  // namespace tavikon::follow
