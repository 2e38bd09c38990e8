#pragma once
// The preview and processing pages are the list page with a block spliced in
// at one entry, so every view starts again from the plain list page and
// blocks never pile up.

#include <string>
#include <string_view>

#include "cache/SharedState.h"
#include "platform/Browser.h"

namespace tavikon {

// The list page text with the block's lines inserted right before the first
// "<a href=\"prv://" followed by `argument` as the list page writes it
// (CommandLinkArgument), which is the first link of that file's entry.
// Without such a link the text is the list page unchanged. CR LF ends every
// line.
std::string SpliceAtEntry(const TStringList& listPage, std::string_view argument, const TStringList& block);

// Writes SpliceAtEntry's text to AppPath + fileName, replacing any earlier
// file, and shows it in the browser at its "Now" anchor (from the top when the
// block found no place). Throws TError when the file cannot be written; the
// browser is then left alone.
void ShowPageAtEntry(const TSharedState& state, IBrowser& browser, std::string_view fileName,
                     std::string_view argument, const TStringList& block);

}  // namespace tavikon
