#pragma once
// The notices of kept videos, and of videos that could not be kept whole
// (ui/logic/KeptVideoNotices.h), on the desktop: the commit paths' and the
// follows' reports (platform/KeptVideo.h), which may come from worker
// threads, are handed to the main loop; the notices go out through the
// application; the timer is the main loop's.

#include <glib.h>

#include <chrono>
#include <memory>

#include "gtk/DesktopApplication.h"
#include "platform/KeptVideo.h"
#include "ui/logic/KeptVideoNotices.h"

namespace tavikon {

class TGtkDesktopNotices : public IDesktopNotices {
 public:
  explicit TGtkDesktopNotices(TDesktopApplication& application);
  // Reports still on their way to the main loop do nothing after this.
  ~TGtkDesktopNotices() override;
  TGtkDesktopNotices(const TGtkDesktopNotices&) = delete;
  TGtkDesktopNotices& operator=(const TGtkDesktopNotices&) = delete;

  // What the commit paths report to (SetKeptVideoListener); any thread.
  std::shared_ptr<IKeptVideoListener> Listener() const { return FListener; }

  void ShowNotice(const std::string& textUtf8) override { FApplication.SendNotice(textUtf8); }
  void StartTimer(std::chrono::milliseconds delay) override;

 private:
  class TListener;
  // Where a report handed to the main loop goes; read and cleared on the
  // main thread only.
  struct TTarget {
    TKeptVideoNotices* Notices;
  };
  static gboolean OnTimer(gpointer self);

  TDesktopApplication& FApplication;
  TKeptVideoNotices FNotices{*this};
  guint FTimer = 0;
  std::shared_ptr<TTarget> FTarget;
  std::shared_ptr<IKeptVideoListener> FListener;
};

}  // namespace tavikon
