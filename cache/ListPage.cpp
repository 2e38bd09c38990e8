#include "cache/ListPage.h"

#include <initializer_list>

#include "cache/EntryTime.h"
#include "cache/HtmlEscape.h"
#include "cache/LinkArgument.h"
#include "cache/PathParts.h"
#include "cache/ShortenFileName.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

// The page's Chinese texts, converted to GB18030 once rather than per entry.
struct TPageTexts {
  std::string Preview = Gb18030("[预览]");
  std::string Save = Gb18030("[保存这个视频]");
  std::string Delete = Gb18030("[删除这个视频]");
  std::string SaveTarget = Gb18030("[目标另存为]");
  std::string DeleteAll = Gb18030("[删除以上全部视频]");
  std::string NoFile = Gb18030("-没有搜索到视频文件-");
  std::string CacheUnusable = Gb18030("-缓存文件夹无法使用（错误 ");
  std::string SearchAgain = Gb18030("[重新搜索]");
  std::string SearchFormat = Gb18030("[设置查找格式]");
  std::string Forum = Gb18030("[进入交流论坛]");
  std::string Following = Gb18030("正在获取 ");
  std::string FollowWaits = Gb18030("等待中 ");
  std::string StopFollow = Gb18030("[停止并保留已播放的部分]");
};

const TPageTexts& Texts() {
  static const TPageTexts texts;
  return texts;
}

void Append(std::string& page, std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) {
    page += line;
    page += "\r\n";
  }
}

// The size figure: thousands of bytes, rounded up, to go with the " Kb" label.
std::string SizeFigure(uint64_t size) { return std::to_string(size / 1000 + (size % 1000 != 0)); }

// A command link to the entry: scheme, argument (as CommandLinkArgument
// writes it) and the end marker.
std::string CommandLink(std::string_view scheme, const std::string& argument) {
  return "<a href=\"" + std::string(scheme) + argument + "/END/\">";
}

// The longest title a follow's row shows whole, in characters.
constexpr size_t kMaxFollowTitleCharacters = 40;

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A page's title as a follow's row shows it: control characters (a line
// break would split the row's line) as blanks, cut after
// kMaxFollowTitleCharacters characters with "...", in GB18030.
std::string FollowTitle(const std::string& titleUtf8) {
  std::string shown;
  size_t characters = 0;
  for (char c : titleUtf8) {
    if (!IsUtf8Continuation(c) && characters++ == kMaxFollowTitleCharacters) {
      shown += "...";
      break;
    }
    shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  }
  return Utf8ToGb18030(shown);
}

}  // namespace

void AppendPageHead(std::string& page) {
  Append(page, {
      "<html> <head> <meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />",
      "<title>Tavikon</title><style type=\"text/css\">",
      "body {background-color: #000000;margin-left: 2px;margin-top: 2px;margin-right: 2px;"
      "margin-bottom: 2px;}",
      "body,td,th {font-size: 12px;color: #FFFFFF;}a:link {text-decoration: none;}",
      "a:visited {text-decoration: none;}a:hover {text-decoration: underline;}",
      "a:active {text-decoration: none;}",
      ".STYLE2 {color: #99FFCC}",
      ".STYLE4 {color: #FFFF00}",
      ".STYLE5 {color: #0066CC}",
      ".STYLE6 {color: #FFFFFF}",
      ".STYLE7 {color: #33ff00}",
      ".STYLE8 {color: #FFFFFF}",
      "</style></head>",
      "<body><table width=\"480\" border=\"0\" align=\"center\" bordercolor=\"#FFFFFF\" "
      "bgcolor=\"#000000\">",
  });
}

void AppendEntryBlock(std::string& page, const TEntryInfo& entry) {
  AppendEntryBlock(page, entry, entry.LocalFileName, entry.SourceUrlName);
}

void AppendEntryBlock(std::string& page, const TEntryInfo& entry, std::string_view target,
                      std::string_view deleteTarget) {
  const TPageTexts& texts = Texts();
  // In command links "%" and "+" are escaped as well, so that the commands
  // get exactly these texts back from the dispatcher.
  const std::string path = CommandLinkArgument(target);
  const std::string url = CommandLinkArgument(deleteTarget);
  const std::string previewLink = CommandLink("prv://", path);
  // The 33-byte rule applies to the name as it is, before escaping.
  const std::string shownName = HtmlEscape(ShortenFileName(FileNamePart(entry.LocalFileName)));
  const std::string indent = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
  Append(page, {"<tr><td>", previewLink, "<span class=\"STYLE2\">[",
                FormatEntryTime(entry.LastAccessTime), "]</span>", "<span class=\"STYLE6\">",
                shownName, "</span>", "<span class=\"STYLE4\">[", SizeFigure(entry.Size),
                " Kb]&nbsp;&nbsp;</span>", "</a><br>", indent, indent, indent});
  Append(page, {previewLink, "<span class=\"STYLE7\">", texts.Preview, "</span>", "</a>"});
  Append(page, {CommandLink("sav://", path), "<span class=\"STYLE7\">", texts.Save, "</span>", "</a>"});
  Append(page, {CommandLink("del://", url), "<span class=\"STYLE7\">", texts.Delete, "</span>", "</a>"});
  // The plain link to the source URL is the browser's to follow, so it is
  // only HTML-escaped.
  Append(page, {"<a href=\"" + HtmlEscape(SourceLinkTarget(entry.SourceUrlName)) + "\">", "<span class=\"STYLE7\">",
                texts.SaveTarget, "</span>", "</a>", "<br><Hr />", "</td>", "</tr>"});
}

void AppendFollowBlock(std::string& page, const TFollowSummary& follow) {
  const TPageTexts& texts = Texts();
  // Whole percents, never 100 before the follow is done.
  const double fraction = follow.Fraction > 0 ? follow.Fraction : 0;
  const int percent = fraction < 1 ? static_cast<int>(fraction * 100) : 99;
  const std::string state = follow.Waiting ? texts.FollowWaits + "0%" : texts.Following + std::to_string(percent) + "%";
  const std::string indent = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;";
  Append(page, {"<tr><td>", "<span class=\"STYLE2\">[", state, "]</span>", "<span class=\"STYLE6\">",
                HtmlEscape(FollowTitle(follow.TitleUtf8)), "</span>", "<span class=\"STYLE4\">[",
                SizeFigure(follow.BytesDone), " Kb]&nbsp;&nbsp;</span>", "<br>", indent, indent, indent});
  Append(page, {"<a href=\"stp://" + std::to_string(follow.Id) + "/END/\">", "<span class=\"STYLE7\">",
                texts.StopFollow, "</span>", "</a>", "<br><Hr />", "</td>", "</tr>"});
}

std::string SourceLinkTarget(const std::string& url) {
  // The source URL comes from index.dat, which anybody may have written: a
  // "javascript:" or "data:" address there would run inside our own page
  // when clicked. Only web addresses are followed.
  const std::string lower = Gb18030Lower(url.substr(0, 8));
  for (const char* scheme : {"http://", "https://", "ftp://"})
    if (lower.rfind(scheme, 0) == 0) return url;
  return "#";
}

void AppendPageTail(std::string& page, bool anyEntryListed, uint32_t cacheError) {
  const TPageTexts& texts = Texts();
  Append(page, {"</table>"});
  if (cacheError != 0) {
    const std::string trouble = texts.CacheUnusable + std::to_string(cacheError) + Gb18030("）-");
    Append(page, {"<p align=center>", "<span class=\"STYLE4\">", trouble, "</span>", "</p>"});
  }
  if (anyEntryListed) {
    Append(page, {"<p align=center><a href=\"dal://\">", "<span class=\"STYLE7\">", texts.DeleteAll,
                  "</span>", "</a></p>"});
  } else {
    Append(page, {"<p align=center>", "<span class=\"STYLE7\">", texts.NoFile, "</span>", "</p>"});
  }
  Append(page, {"<p align=center><a href=\"ref://\">", "<span class=\"STYLE7\">", texts.SearchAgain,
                "</span></a>", "<a href=\"fit://\">", "<span class=\"STYLE7\">", texts.SearchFormat,
                "</span></a>", "<a href=\"bbs://\">", "<span class=\"STYLE7\">", texts.Forum, "</span>",
                "</a></p>", "</body>", "</html>"});
}

}  // namespace tavikon
