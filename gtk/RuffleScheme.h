#pragma once
// Flash movies through Ruffle in a browser view: the program's scheme that
// serves Ruffle and the previewed movies (platform/FlashScheme.h has its
// rules), and the script that puts Ruffle into the pages (flash-ruffle.js).

#include <webkit2/webkit2.h>

#include <string>

namespace tavikon {

// Registers the scheme on the view's web context, which must be the view's
// own (a context takes a scheme once), and adds the script to the view's
// pages. programFolderUtf8 ends in "/"; Ruffle is looked for in its ruffle/
// now, and the program's own pages are the files directly in it.
void AddRuffle(WebKitWebView* view, const std::string& programFolderUtf8);

}  // namespace tavikon
