#pragma once
// The embedded browser as the logic sees it. The GTK layer implements it over
// WebKitGTK; tests replace it with a recording fake.
//
// Addresses cross this boundary as UTF-8 (the stand-in for the wide strings
// of the original control). Pages and command arguments inside the logic are
// GB18030; the callers convert.

#include <functional>
#include <string>

namespace tavikon {

// Where a navigation comes from. Command links are honoured only from the
// program itself or from one of its own page files, never from a web page.
enum class TNavigationOrigin {
  System,    // Navigate called by the program
  OwnPage,   // a link clicked in a page file of the program folder
  OtherPage  // a link clicked anywhere else (web pages, "about:" pages)
};

// Called before every navigation, the program's own included, before it
// starts. Setting cancel to true stops it: the page shown stays and the
// history does not change.
using TBeforeNavigateHandler =
    std::function<void(const std::string& urlUtf8, TNavigationOrigin origin, bool& cancel)>;

class IBrowser {
 public:
  virtual ~IBrowser() = default;
  // Runs the before-navigate handler first, synchronously; a navigation the
  // handler cancels never starts. The address is "about:" followed by an
  // HTML document, a local file path (optionally with "#fragment"), or a web
  // address.
  virtual void Navigate(const std::string& addressUtf8) = 0;
  // Shows the page one step back in the history; nothing when there is none.
  virtual void GoBack() = 0;
  // The control's height in pixels.
  virtual int Height() const = 0;
};

}  // namespace tavikon
