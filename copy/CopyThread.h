#pragma once
// The pacing thread of a running copy. It does no file work: again and again
// it asks the user-interface thread to copy the next chunk and waits until
// that chunk is done, until it is told to terminate.

#include <functional>

#include "platform/Thread.h"

namespace tavikon {

class TCopyThread : public TThread {
 public:
  using TNotifyEvent = std::function<void(TCopyThread& sender)>;

  // A running thread that frees itself once it has been told to terminate
  // and its last request has returned.
  static TCopyThread* Create(TThreadPriority priority);

  // The name the system's thread lists show for pacing threads.
  static const char* const kThreadName;

  // What each request runs. Set and read on the user-interface thread only;
  // a request served while it is empty does nothing.
  TNotifyEvent FOnCopyChunk;

 protected:
  void Execute() override;

 private:
  TCopyThread() = default;
  void DoCopyChunk();
};

}  // namespace tavikon
