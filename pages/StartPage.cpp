/*
 * Assembles the start page as GB18030 text, writes it to disk and shows it. The address script
 * goes into the page body with its notice text filled in. Its handler returns false on every path,
 * so the form itself is never submitted and an accepted address is opened by the script.
 */
#include "pages/StartPage.h"

#include <initializer_list>

#include "cache/ListPage.h"
#include "cache/PageFile.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

// The address field opens only web addresses: one without a scheme is taken
// as http, anything with another scheme is refused with a notice. A host
// with a port ("localhost:8080") has no scheme.
constexpr const char* kOpenAddressScript =
    "<script type=\"text/javascript\">"
    "function openAddress(){"
    "var a=document.getElementById('address').value.replace(/^\\s+|\\s+$/g,'');"
    "if(a=='')return false;"
    "if(!/^[a-z][a-z0-9+.-]*:(?!\\d)/i.test(a))a='http://'+a;"
    "if(!/^https?:\\/\\/[^\\/\\s]/i.test(a)){document.getElementById('notice').textContent='%s';return false;}"
    "location.href=a;return false;}"
    "</script>";

std::string OpenAddressScript() {
  std::string script = kOpenAddressScript;
  // The text lands inside a single-quoted script string, so it must not hold an apostrophe. If the
  // script lost its "%s", find would give npos and replace would throw.
  script.replace(script.find("%s"), 2, Gb18030("只能打开以 http:// 或 https:// 开头的网址。"));
  return script;
}

}  // namespace

// The lines close a table, a body and an html element that they do not open; AppendPageHead has to
// leave those open.
std::string StartPageText() {
  std::string page;
  AppendPageHead(page);
  for (const std::string& line : std::initializer_list<std::string>{
           "<tr><td>",
           OpenAddressScript(),
           "<p class=\"STYLE2\">" + Gb18030("Tavikon 在网页浏览留下的缓存里找出视频和音频文件（默认为FLV视频）。") + "<br>",
           Gb18030("找到的文件可以预览，可以用自己取的文件名另存，也可以从缓存中删除。") + "<br>",
           Gb18030("在本窗口里播放过的视频也会进入缓存，点击“刷新视频”即可找到。") + "</p>",
           "<p>" + Gb18030("把视频网页带进本窗口：") + "<br>",
           Gb18030("◇从浏览器、聊天窗口或文件管理器把网页的链接拖放到本窗口上；") + "<br>",
           Gb18030("◇启动时在命令行给出网址：") + "<span class=\"STYLE4\">tavikon " + Gb18030("网址") + "</span>" +
               Gb18030("；") + "<br>",
           Gb18030("◇或者在下面输入网址，按回车打开。") + "</p>",
           "<form onsubmit=\"return openAddress()\"><p>" + Gb18030("网址：") +
               "<input id=\"address\" type=\"text\" size=\"48\" placeholder=\"http://\" autofocus>",
           "<input type=\"submit\" value=\"" + Gb18030("打开") + "\"></p></form>",
           "<p id=\"notice\" class=\"STYLE4\"></p>",
           "<p align=center><a href=\"Check.htm\"><span class=\"STYLE7\">" + Gb18030("[返回视频列表]") +
               "</span></a></p>",
           "</td></tr>",
           "</table>",
           "</body>",
           "</html>",
       }) {
    page += line;
    page += "\r\n";
  }
  return page;
}

void ShowStartPage(const TSharedState& state, IBrowser& browser) {
  // The name is appended directly, so AppPath has to end with its separator.
  const std::string path = state.AppPath + "Start.htm";
  // Written first: when this throws, the browser is not sent to the page.
  WritePageFile(path, StartPageText());
  browser.Navigate(Gb18030ToUtf8(path));
}

}  // namespace tavikon
