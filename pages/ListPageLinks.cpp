#include "pages/ListPageLinks.h"

#include "cache/LinkArgument.h"
#include "platform/Gbk.h"

namespace tavikon {
namespace {

constexpr std::string_view kDeleteScheme = "del://";
constexpr std::string_view kEndMarker = "/END/";

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
  return text;
}

// The text before the first end marker; empty when there is none.
std::string_view BeforeEndMarker(std::string_view text) {
  const size_t end = text.find(kEndMarker);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end);
}

}  // namespace

std::vector<std::string> ListedSourceUrls(std::string_view listText) {
  std::vector<std::string> urls;
  for (size_t at = listText.find(kDeleteScheme); at != std::string_view::npos;
       at = listText.find(kDeleteScheme, at)) {
    at += kDeleteScheme.size();
    urls.push_back(std::string(Trimmed(CommandLinkArgumentText(BeforeEndMarker(listText.substr(at))))));
  }
  return urls;
}

std::optional<std::string> SourceUrlOfSavedFile(std::string_view listText, std::string_view path) {
  // The end marker belongs to the search: without it the save link of a
  // longer path that begins with this one would do, and its entry would go.
  const size_t save = listText.find("sav://" + CommandLinkArgument(path) + std::string(kEndMarker));
  if (save == std::string_view::npos) return std::nullopt;
  // The entry's delete link stands between its save link and its label.
  std::string_view entry = listText.substr(save + 1);
  const size_t label = entry.find(Gbk("[删除这个视频]"));
  if (label == std::string_view::npos) return std::nullopt;
  entry = entry.substr(0, label + 1);
  const size_t link = entry.find(kDeleteScheme);
  if (link == std::string_view::npos) return std::nullopt;
  entry = entry.substr(link + kDeleteScheme.size());
  const size_t end = entry.find(kEndMarker);
  if (end == std::string_view::npos) return std::nullopt;
  return CommandLinkArgumentText(entry.substr(0, end));
}

}  // namespace tavikon
