#include "copy/CopyThread.h"

namespace tavikon {

const char* const TCopyThread::kThreadName = "tavikon-copy";

TCopyThread* TCopyThread::Create(TThreadPriority priority) {
  auto* thread = new TCopyThread;
  thread->Resume(priority, kThreadName);
  return thread;
}

void TCopyThread::Execute() {
  const std::function<void()> doCopyChunk = [this] { DoCopyChunk(); };
  while (!Terminated()) Synchronize(doCopyChunk);
}

void TCopyThread::DoCopyChunk() {
  // A thread told to terminate may still have a request on its way; it must
  // not reach a component that has let the thread go, or been destroyed.
  if (!Terminated() && FOnCopyChunk) FOnCopyChunk(*this);
}

}  // namespace tavikon
