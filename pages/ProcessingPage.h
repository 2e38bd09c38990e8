#pragma once
// The processing page Copying.htm: the list page with a notice asking the
// user to wait, spliced in at the file an action works on.

#include <string>

#include "cache/SharedState.h"
#include "platform/Browser.h"

namespace tavikon {

// The notice for an action's argument (GB18030): the shortened, HTML-escaped
// file-name part of the argument, then the two notices inside the "Now"
// anchor.
TStringList ProcessingBlock(const std::string& argument);

// Writes Copying.htm into the program folder and shows it at the notice. A
// save's path finds its entry; a delete's source URL finds none, so that
// page is the list page unchanged; the empty argument of a delete-all finds
// the first entry. Throws TError when the page cannot be written.
void ShowProcessingPage(const TSharedState& state, IBrowser& browser, const std::string& argument);

}  // namespace tavikon
