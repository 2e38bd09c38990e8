#pragma once
// The program's pages are lists of GB18030 lines, written as files with CR LF
// after every line.

#include <string>
#include <string_view>

#include "cache/SharedState.h"

namespace tavikon {

// The lines joined, each followed by CR LF.
std::string JoinPageLines(const TStringList& lines);

// Text split again into lines at CR LF, a lone CR or a lone LF; a break at the
// very end starts no further line.
TStringList SplitPageText(std::string_view text);

// Writes the page text to the file at pathGb18030 in one write, creating or
// replacing it. The text goes to a temporary file in the same folder first
// and takes the page's name only once complete, so a failed write never
// leaves a half page under that name. Throws TError with the system's text
// and the file name.
void WritePageFile(const std::string& pathGb18030, std::string_view text);

}  // namespace tavikon
