#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "gtk/LoginWindow.h"

namespace tavikon {
namespace {

// Turns the GLib main loop until done() holds or `limit` has passed.
bool RunFor(std::chrono::milliseconds limit, const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

TEST(LoginWindow, ABuildLongerThanTheTimerLetsTheSplashGoAtTheFirstLoopPass) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  TGtkLoginForm splash;
  splash.ShowAndPaint();
  ASSERT_NE(splash.Window(), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(splash.Window())));
  EXPECT_STREQ(gtk_window_get_title(splash.Window()), "Login");

  // The main window's first scan, holding the main thread past three seconds.
  g_usleep(3100 * 1000);
  EXPECT_TRUE(RunFor(std::chrono::milliseconds(300), [&] { return splash.Window() == nullptr; }))
      << "the splash stayed after the loop ran";
}

}  // namespace
}  // namespace tavikon
