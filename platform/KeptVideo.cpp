/*
 * Holds one process-wide listener behind a mutex; a report calls it on the reporting thread, after
 * the lock is released.
 */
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

std::shared_ptr<IKeptVideoListener> CurrentListener() {
  // The copy made here keeps the listener alive through a report even if it is replaced meanwhile,
  // and the listener may itself call SetKeptVideoListener without deadlock.
  std::lock_guard<std::mutex> hold(ListenerLock());
  return Listener();
}

}  // namespace

void SetKeptVideoListener(std::shared_ptr<IKeptVideoListener> listener) {
  std::lock_guard<std::mutex> hold(ListenerLock());
  Listener() = std::move(listener);
}

void ReportKeptVideo(const TKeptVideo& video) {
  if (std::shared_ptr<IKeptVideoListener> listener = CurrentListener()) listener->VideoKept(video);
}

void ReportFailedVideo(const TFailedVideo& video) {
  if (std::shared_ptr<IKeptVideoListener> listener = CurrentListener()) listener->VideoNotKept(video);
}

}  // namespace tavikon
