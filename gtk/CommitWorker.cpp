#include "gtk/CommitWorker.h"

#include <glib.h>

namespace tavikon {
namespace {

struct TPendingReply {
  std::shared_ptr<bool> Alive;
  TCommitWorker::TReply Reply;
};

gboolean RunReply(gpointer data) {
  auto* pending = static_cast<TPendingReply*>(data);
  if (*pending->Alive) pending->Reply();
  return G_SOURCE_REMOVE;
}

void FreeReply(gpointer data) { delete static_cast<TPendingReply*>(data); }

}  // namespace

TCommitWorker::TCommitWorker() : FThread([this] { Body(); }) {}

TCommitWorker::~TCommitWorker() {
  // Replies already queued on the main loop find the flag cleared.
  *FAlive = false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
    FJobs.clear();
  }
  FWake.notify_all();
  FThread.join();
}

void TCommitWorker::Post(TJob job) {
  {
    std::lock_guard<std::mutex> lock(FLock);
    FJobs.push_back(std::move(job));
  }
  FWake.notify_one();
}

void TCommitWorker::Drain() {
  std::unique_lock<std::mutex> lock(FLock);
  FIdle.wait(lock, [this] { return FJobs.empty() && !FBusy; });
}

void TCommitWorker::Body() {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
    if (FStopping) return;
    TJob job = std::move(FJobs.front());
    FJobs.pop_front();
    FBusy = true;
    lock.unlock();
    TReply reply = job();
    if (reply)
      g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, RunReply, new TPendingReply{FAlive, std::move(reply)},
                                 FreeReply);
    lock.lock();
    FBusy = false;
    if (FJobs.empty()) FIdle.notify_all();
  }
}

}  // namespace tavikon
