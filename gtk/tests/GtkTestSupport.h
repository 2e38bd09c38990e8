#pragma once
// What the tests of real GTK and WebKit views share: turning the main loop
// while they work, and a message box that no test expects to see.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/Shell.h"

namespace tavikon {

// Turns the GLib main loop until done() holds or the limit has passed.
inline bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(15)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!g_main_context_pending(nullptr)) g_usleep(2000);
  }
  return true;
}

// Any message shown fails the test.
class TNoMessages : public IMessageBox {
 public:
  void ShowError(const std::string& text) override { ADD_FAILURE() << "error shown: " << text; }
  void ShowMessage(const std::string& text) override { ADD_FAILURE() << "message shown: " << text; }
  TAnswer AskYesNo(const std::string& caption, const std::string&) override {
    ADD_FAILURE() << "question asked: " << caption;
    return TAnswer::No;
  }
};

}  // namespace tavikon
