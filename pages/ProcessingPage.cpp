#include "pages/ProcessingPage.h"

#include "cache/HtmlEscape.h"
#include "cache/PathParts.h"
#include "cache/ShortenFileName.h"
#include "pages/EntrySplice.h"
#include "platform/Gb18030.h"

namespace tavikon {

TStringList ProcessingBlock(const std::string& argument) {
  // STYLE3 has no rule in the style sheet: the notices take the page's
  // default text style.
  return {"<P align=center>" + HtmlEscape(ShortenFileName(FileNamePart(argument))) + "&nbsp;<a name=\"Now\">",
          "<br><span class=\"STYLE3\">",
          Gb18030("正在处理,请稍候......"),
          "</span>",
          "<br>",
          "<br><span class=\"STYLE3\">",
          Gb18030("如果处理完毕后未自动退回，请手动点击上面的\"刷新视频\"按钮！"),
          "</span>",
          "</a></P>"};
}

void ShowProcessingPage(const TSharedState& state, IBrowser& browser, const std::string& argument) {
  ShowPageAtEntry(state, browser, "Copying.htm", argument, ProcessingBlock(argument));
}

}  // namespace tavikon
