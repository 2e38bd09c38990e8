#include "pages/ListPageLinks.h"

#include "cache/LinkArgument.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

constexpr std::string_view kDeleteLink = "<a href=\"del://";
constexpr std::string_view kEndMarker = "/END/";

// The text before the first end marker; empty when there is none.
std::string_view BeforeEndMarker(std::string_view text) {
  const size_t end = text.find(kEndMarker);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end);
}

// The source URL of a delete link line. The line holds the URL exactly as
// the page writer escaped it, blanks and control bytes included, so nothing
// is trimmed: a trimmed URL would name another entry, or none.
std::string DeleteLinkUrl(std::string_view line) {
  return CommandLinkArgumentText(BeforeEndMarker(line.substr(kDeleteLink.size())));
}

}  // namespace

std::vector<std::string> ListedSourceUrls(const TStringList& listLines) {
  std::vector<std::string> urls;
  for (const std::string& line : listLines)
    if (line.starts_with(kDeleteLink)) urls.push_back(DeleteLinkUrl(line));
  return urls;
}

std::optional<std::string> SourceUrlOfSavedFile(const TStringList& listLines, std::string_view path) {
  // The whole line: a longer path that begins with this one has a save
  // link of its own, whose entry must not go.
  const std::string saveLink = "<a href=\"sav://" + CommandLinkArgument(path) + std::string(kEndMarker) + "\">";
  const std::string label = Gb18030("[删除这个视频]");
  auto line = listLines.begin();
  while (line != listLines.end() && *line != saveLink) ++line;
  // The entry's delete link stands between its save link and its label.
  for (; line != listLines.end() && *line != label; ++line)
    if (line->starts_with(kDeleteLink)) return DeleteLinkUrl(*line);
  return std::nullopt;
}

}  // namespace tavikon
