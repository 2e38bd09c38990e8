#pragma once
// The start page: the program's own page behind the forum badge and
// "bbs://" when no forum address is configured. It says what the program
// does, how to bring a video page into the window, holds an address field
// that opens a web address, and links back to the list. It lies beside the
// other page files but carries no command link: its links are followed like
// a web page's, and the one back to the list is a plain link to Check.htm.

#include <string>

#include "cache/SharedState.h"
#include "platform/Browser.h"

namespace tavikon {

// The page's text, GB18030 lines each followed by CR LF, in the list page's
// colours.
std::string StartPageText();

// Writes AppPath + "Start.htm" anew and shows it. Throws TError when the
// file cannot be written.
void ShowStartPage(const TSharedState& state, IBrowser& browser);

}  // namespace tavikon
