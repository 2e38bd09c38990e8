#pragma once
// Reading the source URLs back out of the list page's lines. The page carries
// them encoded (CommandLinkArgument); these give them back exactly as the
// cache holds them. Only the entries' own link lines count: the plain link
// to an entry's source URL holds whatever text that URL holds, "del://" and
// "sav://" included.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cache/SharedState.h"

namespace tavikon {

// The argument of every delete link of the entry blocks (the lines that
// begin with "<a href="del://"), up to its end marker (empty when there is
// none), in page order, decoded: the source URLs of the listed entries.
std::vector<std::string> ListedSourceUrls(const TStringList& listLines);

// The source URL of the entry whose save link line carries exactly `path`
// (as the cache gives it): the delete link between that line and the
// entry's "[删除这个视频]" label. Nothing when the list holds no save link
// for the path, or no delete link after it.
std::optional<std::string> SourceUrlOfSavedFile(const TStringList& listLines, std::string_view path);

}  // namespace tavikon
