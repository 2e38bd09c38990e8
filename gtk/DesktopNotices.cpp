/*
 * Brings reports from other threads to the notice logic on the main loop and gives that logic a
 * single timer. The listener posts a copy of the report together with the shared target, so both
 * the listener and a queued report may outlive this object. The destructor empties the target,
 * which a posted report looks at before it does anything.
 */
#include "gtk/DesktopNotices.h"

#include "platform/MainLoopPost.h"

namespace tavikon {

class TGtkDesktopNotices::TListener : public IKeptVideoListener {
 public:
  explicit TListener(std::shared_ptr<TTarget> target) : FTarget(std::move(target)) {}

  void VideoKept(const TKeptVideo& video) override {
    PostToMainLoop([target = FTarget, video] {
      if (target->Notices) target->Notices->VideoKept(video);
    });
  }

  void VideoNotKept(const TFailedVideo& video) override {
    PostToMainLoop([target = FTarget, video] {
      if (target->Notices) target->Notices->VideoNotKept(video);
    });
  }

 private:
  std::shared_ptr<TTarget> FTarget;
};

TGtkDesktopNotices::TGtkDesktopNotices(TDesktopApplication& application)
    : FApplication(application),
      FTarget(std::make_shared<TTarget>(TTarget{&FNotices})),
      FListener(std::make_shared<TListener>(FTarget)) {}

TGtkDesktopNotices::~TGtkDesktopNotices() {
  FTarget->Notices = nullptr;
  if (FTimer) g_source_remove(FTimer);
}

void TGtkDesktopNotices::StartTimer(std::chrono::milliseconds delay) {
  if (FTimer) g_source_remove(FTimer);
  FTimer = g_timeout_add(static_cast<guint>(delay.count()), OnTimer, this);
}

gboolean TGtkDesktopNotices::OnTimer(gpointer self) {
  auto* notices = static_cast<TGtkDesktopNotices*>(self);
  // Cleared before TimerFired: if that starts a new timer, its id must not be wiped afterwards,
  // nor this running source removed.
  notices->FTimer = 0;
  notices->FNotices.TimerFired();
  return G_SOURCE_REMOVE;
}

}  // namespace tavikon
