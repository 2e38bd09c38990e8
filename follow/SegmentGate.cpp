/*
 * Passes word of finished files between threads: Ready and Close change the state under FLock,
 * then wake whoever sits in Wait.
 */
#include "follow/SegmentGate.h"

#include <chrono>

namespace tavikon::follow {

void TSegmentGate::Ready(const std::string& file) {
  {
    std::lock_guard lock(FLock);
    FReady.insert(file);
  }
  FChanged.notify_all();
}

void TSegmentGate::Close() {
  {
    std::lock_guard lock(FLock);
    FClosed = true;
  }
  FChanged.notify_all();
}

streams::ESegmentReady TSegmentGate::Wait(const std::string& file) {
  std::unique_lock lock(FLock);
  FChanged.wait_for(lock, std::chrono::milliseconds(100), [&] { return FClosed || FReady.count(file) > 0; });
  // Checked before FClosed, so a file marked before the gate closed still answers Ready.
  if (FReady.count(file) > 0) return streams::ESegmentReady::Ready;
  return FClosed ? streams::ESegmentReady::Never : streams::ESegmentReady::NotYet;
}

}  // namespace tavikon::follow
