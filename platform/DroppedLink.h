#pragma once
// What a drop onto the main window asks it to open. A link dragged from a
// desktop browser or a chat arrives as a URI list or as plain text; one
// dragged from a file manager may be a URL file (an Internet shortcut
// ".url" or a link ".desktop" file) that holds the address. Only web
// addresses are ever opened this way: a dropped command link, script
// address or other local file names nothing.

#include <string>
#include <string_view>

namespace tavikon {

enum class TDropFormat {
  UriList,  // text/uri-list: one URI a line, "#" lines are comments
  Text      // plain text
};

// Files larger than this are no URL files.
inline constexpr size_t kMaxUrlFileSize = 64 * 1024;

// The http or https address (UTF-8) that the dropped data names: its first
// URI or line, or the URL line of the URL file it names. Empty when it
// names none.
std::string DroppedWebAddress(std::string_view data, TDropFormat format);

// The http or https address a URL file's text holds: its "URL=" line (in
// a ".url" file's [InternetShortcut] section, or a ".desktop" link's
// [Desktop Entry]). Empty when it holds none.
std::string UrlFileAddress(std::string_view text);

}  // namespace tavikon
