#pragma once
// The stand-in for the media plug-ins that the preview page names (the Flash
// player with its FLV player movie, the Windows Media Player control): a
// script that shows the browser's own media elements in their place, so
// GStreamer plays the files. It lives in player-stand-in.js.

#include <webkit2/webkit2.h>

#include <string>

namespace tavikon {

// The script's source for a program folder (UTF-8, ending in "/"): it acts
// only on pages that lie directly in that folder.
std::string PlayerStandInScript(const std::string& programFolderUtf8);

// Adds the script to the view's pages from files, to run once each page is
// parsed. Web pages never get it.
void AddPlayerStandIn(WebKitWebView* view, const std::string& programFolderUtf8);

}  // namespace tavikon
