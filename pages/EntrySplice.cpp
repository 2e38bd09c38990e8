#include "pages/EntrySplice.h"

#include "cache/LinkArgument.h"
#include "cache/PageFile.h"
#include "platform/Gb18030.h"

namespace tavikon {

std::string SpliceAtEntry(const TStringList& listPage, std::string_view argument, const TStringList& block) {
  std::string text = JoinPageLines(listPage);
  const size_t at = text.find("<a href=\"prv://" + CommandLinkArgument(argument));
  if (at != std::string::npos) text.insert(at, JoinPageLines(block));
  return text;
}

void ShowPageAtEntry(const TSharedState& state, IBrowser& browser, std::string_view fileName,
                     std::string_view argument, const TStringList& block) {
  const std::string path = state.AppPath + std::string(fileName);
  // A line break inside a file name (Linux allows one) breaks the line there
  // too, so the file still has CR LF after every line and nothing else.
  WritePageFile(path, JoinPageLines(SplitPageText(SpliceAtEntry(state.ListPageText, argument, block))));
  browser.Navigate(Gb18030ToUtf8(path) + "#Now");
}

}  // namespace tavikon
