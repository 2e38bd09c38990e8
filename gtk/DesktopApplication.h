#pragma once
// The program as the desktop knows it: a GtkApplication under the menu
// entry's identifier on the session bus. The first start holds the
// identifier; a later start (the command line, the menu entry, a link given
// to it) hands its arguments to that one and ends, and the one window opens
// the address and comes to the front, as a browser's does. Where there is no
// session bus every start is a program of its own.
//
// Desktop notices go through the application as GNotifications (GLib sends
// them to the desktop shell's org.gtk.Notifications, else to the
// org.freedesktop.Notifications service), and only where such a service is
// there; a click on one runs the notice handler.

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace tavikon {

class TDesktopApplication {
 public:
  using TStartHandler = std::function<void(const std::vector<std::string>& arguments)>;

  explicit TDesktopApplication(const std::string& applicationId);
  // Gives the identifier up: a start from now on is the program again.
  ~TDesktopApplication();
  TDesktopApplication(const TDesktopApplication&) = delete;
  TDesktopApplication& operator=(const TDesktopApplication&) = delete;

  // Registers on the session bus. True when a running copy holds the
  // identifier: the arguments (the program's own, GTK's taken out) went to
  // it, and this start has nothing more to do. False when this start is the
  // program: the first, or one without a session bus.
  bool HandOverToRunningCopy(const std::vector<std::string>& arguments);

  // What later starts ask, by their arguments (none for a bare activation
  // by the desktop). Those that came before the handler was set reach it as
  // it is set. The arguments come from another program on the bus: the
  // handler takes them as it takes a command line.
  void SetOnAnotherStart(TStartHandler handler);
  void SetOnNoticeClicked(std::function<void()> handler) { FOnNoticeClicked = std::move(handler); }

  // Shows a desktop notice with the text as its title. Nothing without a
  // session bus or a notification service.
  void SendNotice(const std::string& textUtf8);

 private:
  static void OnAnotherStart(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void OnNoticeClicked(GSimpleAction* action, GVariant* parameter, gpointer self);
  static void OnActivate(GApplication* application, gpointer self);
  void AnotherStart(std::vector<std::string> arguments);

  GtkApplication* FApplication;
  std::string FIconName;
  bool FRegistered = false;
  TStartHandler FOnAnotherStart;
  std::vector<std::vector<std::string>> FEarlyStarts;
  std::function<void()> FOnNoticeClicked;
};

}  // namespace tavikon
