#include "gtk/DesktopApplication.h"

#include <iostream>

namespace tavikon {
namespace {

// The application's actions: what a later start hands over, and the click
// on a notice ("app.show-list").
constexpr char kAnotherStartAction[] = "another-start";
constexpr char kShowListAction[] = "show-list";
// One notice at a time: a newer one replaces the one still shown.
constexpr char kNoticeId[] = "kept-videos";
constexpr int kBusCallTimeoutMs = 1000;

bool BusAnswersTrue(GDBusConnection* bus, const char* method, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs,
                                                nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean answer = FALSE;
  g_variant_get(reply, "(b)", &answer);
  g_variant_unref(reply);
  return answer;
}

bool CanBeStarted(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kBusCallTimeoutMs,
                                                nullptr, nullptr);
  if (reply == nullptr) return false;
  const gchar** names = nullptr;
  g_variant_get(reply, "(^a&s)", &names);
  bool found = names && g_strv_contains(names, name);
  g_free(names);
  g_variant_unref(reply);
  return found;
}

// Whether the bus has a service to show notices: the desktop shell's own, or
// the freedesktop one, running or to be started by the bus.
bool NoticeServiceThere(GDBusConnection* bus) {
  return BusAnswersTrue(bus, "NameHasOwner", "org.gtk.Notifications") ||
         BusAnswersTrue(bus, "NameHasOwner", "org.freedesktop.Notifications") ||
         CanBeStarted(bus, "org.freedesktop.Notifications");
}

}  // namespace

TDesktopApplication::TDesktopApplication(const std::string& applicationId)
    : FApplication(gtk_application_new(applicationId.c_str(), G_APPLICATION_DEFAULT_FLAGS)), FIconName(applicationId) {
  GSimpleAction* anotherStart = g_simple_action_new(kAnotherStartAction, G_VARIANT_TYPE_STRING_ARRAY);
  g_signal_connect(anotherStart, "activate", G_CALLBACK(OnAnotherStart), this);
  g_action_map_add_action(G_ACTION_MAP(FApplication), G_ACTION(anotherStart));
  g_object_unref(anotherStart);
  GSimpleAction* showList = g_simple_action_new(kShowListAction, nullptr);
  g_signal_connect(showList, "activate", G_CALLBACK(OnNoticeClicked), this);
  g_action_map_add_action(G_ACTION_MAP(FApplication), G_ACTION(showList));
  g_object_unref(showList);
  g_signal_connect(FApplication, "activate", G_CALLBACK(OnActivate), this);
}

TDesktopApplication::~TDesktopApplication() {
  // The actions may outlive this object in a pending D-Bus call.
  for (const char* name : {kAnotherStartAction, kShowListAction}) {
    GAction* action = g_action_map_lookup_action(G_ACTION_MAP(FApplication), name);
    if (action) g_signal_handlers_disconnect_by_data(action, this);
  }
  g_signal_handlers_disconnect_by_data(FApplication, this);
  // The last reference: the name on the bus goes with it.
  g_object_unref(FApplication);
}

bool TDesktopApplication::HandOverToRunningCopy(const std::vector<std::string>& arguments) {
  GApplication* application = G_APPLICATION(FApplication);
  GError* error = nullptr;
  // Without a session bus this registers the program as one of its own.
  if (!g_application_register(application, nullptr, &error)) {
    std::cerr << "tavikon: runs as a program of its own: " << error->message << "\n";
    g_error_free(error);
    return false;
  }
  FRegistered = true;
  if (!g_application_get_is_remote(application)) return false;
  std::vector<const char*> strings;
  for (const std::string& argument : arguments) strings.push_back(argument.c_str());
  g_action_group_activate_action(G_ACTION_GROUP(application), kAnotherStartAction,
                                 g_variant_new_strv(strings.data(), static_cast<gssize>(strings.size())));
  // The call is on its way only once it has left this process.
  if (GDBusConnection* bus = g_application_get_dbus_connection(application))
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return true;
}

void TDesktopApplication::SetOnAnotherStart(TStartHandler handler) {
  FOnAnotherStart = std::move(handler);
  std::vector<std::vector<std::string>> early = std::move(FEarlyStarts);
  FEarlyStarts.clear();
  for (std::vector<std::string>& arguments : early) AnotherStart(std::move(arguments));
}

void TDesktopApplication::AnotherStart(std::vector<std::string> arguments) {
  if (FOnAnotherStart) {
    FOnAnotherStart(arguments);
  } else {
    FEarlyStarts.push_back(std::move(arguments));
  }
}

void TDesktopApplication::OnAnotherStart(GSimpleAction*, GVariant* parameter, gpointer self) {
  std::vector<std::string> arguments;
  gsize count = 0;
  const gchar** strings = g_variant_get_strv(parameter, &count);
  for (gsize i = 0; i < count; ++i) arguments.emplace_back(strings[i]);
  g_free(strings);
  static_cast<TDesktopApplication*>(self)->AnotherStart(std::move(arguments));
}

void TDesktopApplication::OnActivate(GApplication*, gpointer self) {
  static_cast<TDesktopApplication*>(self)->AnotherStart({});
}

void TDesktopApplication::OnNoticeClicked(GSimpleAction*, GVariant*, gpointer self) {
  auto* application = static_cast<TDesktopApplication*>(self);
  if (application->FOnNoticeClicked) application->FOnNoticeClicked();
}

void TDesktopApplication::SendNotice(const std::string& textUtf8) {
  GApplication* application = G_APPLICATION(FApplication);
  if (!FRegistered || g_application_get_is_remote(application)) return;
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  if (bus == nullptr || !NoticeServiceThere(bus)) return;
  // A title from a web page may hold bytes that are no UTF-8.
  gchar* title = g_utf8_make_valid(textUtf8.c_str(), static_cast<gssize>(textUtf8.size()));
  GNotification* notice = g_notification_new(title);
  g_free(title);
  GIcon* icon = g_themed_icon_new(FIconName.c_str());
  g_notification_set_icon(notice, icon);
  g_object_unref(icon);
  g_notification_set_default_action(notice, (std::string("app.") + kShowListAction).c_str());
  g_application_send_notification(application, kNoticeId, notice);
  g_object_unref(notice);
}

}  // namespace tavikon
