#include "platform/KeptVideo.h"

#include <mutex>

namespace tavikon {
namespace {

std::mutex& ListenerLock() {
  static std::mutex lock;
  return lock;
}

std::shared_ptr<IKeptVideoListener>& Listener() {
  static std::shared_ptr<IKeptVideoListener> listener;
  return listener;
}

}  // namespace

void SetKeptVideoListener(std::shared_ptr<IKeptVideoListener> listener) {
  std::lock_guard<std::mutex> hold(ListenerLock());
  Listener() = std::move(listener);
}

void ReportKeptVideo(const TKeptVideo& video) {
  std::shared_ptr<IKeptVideoListener> listener;
  {
    std::lock_guard<std::mutex> hold(ListenerLock());
    listener = Listener();
  }
  if (listener) listener->VideoKept(video);
}

}  // namespace tavikon
