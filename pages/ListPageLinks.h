#pragma once
// Reading the source URLs back out of the list page text. The page carries
// them encoded (CommandLinkArgument); these give them back exactly as the
// cache holds them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavikon {

// Every text between a "del://" and the next "/END/" (empty when there is
// none), in page order, decoded and trimmed of blanks and control
// characters at both ends: the source URLs of the listed entries.
std::vector<std::string> ListedSourceUrls(std::string_view listText);

// The source URL of the entry whose save link carries exactly `path` (GBK,
// as the cache gives it): the delete link between that save link and the entry's
// "[删除这个视频]" label. Nothing when the list holds no save link for the
// path, or no complete delete link after it.
std::optional<std::string> SourceUrlOfSavedFile(std::string_view listText, std::string_view path);

}  // namespace tavikon
