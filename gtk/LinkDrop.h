#pragma once
// Links dropped onto the browser open as web pages. The drop is taken by
// the browser's place in the window, not by WebKit: WebKit would navigate
// to whatever is dropped, a command link included, as if the page on show
// had asked for it.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace tavikon {

// Stops `view` from taking drops and lets `place` (an ancestor of it) take
// URI lists and text instead; open is called with the web address that a
// drop names (DroppedWebAddress), and nothing happens for any other drop.
void AcceptLinkDrops(GtkWidget* view, GtkWidget* place, std::function<void(const std::string& addressUtf8)> open);

}  // namespace tavikon
