/*
 * Builds the HTML lines that preview one cached file and has them spliced into the list page. The
 * block starts with a header holding the shortened name and the save-and-delete link; after it
 * come the viewers, chosen by tests on the path text alone. The short overloads pass the path as
 * both link argument and file, and the longer ones do the work. The path is escaped once, in
 * PreviewBlock, and the helpers insert it as it comes.
 */
#include "pages/PreviewPage.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "cache/HtmlEscape.h"
#include "cache/LinkArgument.h"
#include "cache/PathParts.h"
#include "cache/ShortenFileName.h"
#include "pages/EntrySplice.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

// The entries are lower case and carry their dot, because IsOneOf compares them whole with the
// lower-cased extension: ".JPG" is looked up as ".jpg".
constexpr std::array<std::string_view, 5> kImageExtensions = {".jpg", ".bmp", ".png", ".gif", ".jpeg"};
constexpr std::array<std::string_view, 10> kMediaExtensions = {".wma", ".wmv", ".mp3", ".mp4",  ".m4v",
                                                                ".webm", ".m4a", ".ogg", ".opus", ".mkv"};
// Other browsers' entries are named after their URLs, where these occur too.
constexpr std::array<std::string_view, 7> kWebMediaExtensions = {".ogv", ".oga", ".mov", ".aac",
                                                                 ".wav", ".flac", ".f4v"};

template <size_t N>
bool IsOneOf(std::string_view extension, const std::array<std::string_view, N>& extensions) {
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Callers join lines inside the braces into temporary strings that live only until the call's
// statement ends, so each view is turned into a list element here.
void Append(TStringList& lines, std::initializer_list<std::string_view> more) {
  for (std::string_view line : more) lines.emplace_back(line);
}

// The Flash object for a movie address: the FLV player fed with the file, or
// the file itself when it is a Flash movie.
void AppendFlashObject(TStringList& lines, const std::string& movie) {
  const std::string codebase = FlashCodebaseUrl;
  const std::string pluginsPage = FlashPluginsPageUrl;
  // The movie address is written twice, for the object element and for the embed element inside
  // it. It must arrive HTML-escaped, since a quote in it would end the attribute.
  Append(lines, {"<P align=center>",
                 "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"" + codebase +
                     "\" width=\"280\" height=\"210\">",
                 "<param name=\"movie\" value=\"" + movie + "\">", "<param name=\"quality\" value=\"high\">",
                 "<param name=\"allowFullScreen\" value=\"true\" />",
                 "<embed src=\"" + movie + "\" allowFullScreen=\"true\"  quality=\"high\" pluginspage=\"" +
                     pluginsPage + "\" type=\"application/x-shockwave-flash\" ",
                 "width=\"280\" height=\"210\"></embed>", "</object></P>"});
}

void AppendMediaPlayer(TStringList& lines, const std::string& path) {
  Append(lines, {"<P align=center>",
                 "<object id=\"player\" height=\"200\" width=\"260\" "
                 "classid=\"CLSID:6BF52A52-394A-11d3-B153-00C04F79FAA6\">",
                 "<param NAME=\"AutoStart\" VALUE=\"-1\"><param NAME=\"Balance\" VALUE=\"0\">",
                 "<param name=\"enabled\" value=\"-1\"><param NAME=\"EnableContextMenu\" VALUE=\"-1\">",
                 "<param NAME=\"url\" value=\"" + path + "\">", "<param NAME=\"PlayCount\" VALUE=\"1\">",
                 "<param name=\"rate\" value=\"1\">", "<param name=\"currentPosition\" value=\"0\">",
                 "<param name=\"currentMarker\" value=\"0\">", "<param name=\"defaultFrame\" value=\"\">",
                 "<param name=\"invokeURLs\" value=\"0\">", "<param name=\"baseURL\" value=\"\">",
                 "<param name=\"stretchToFit\" value=\"0\">", "<param name=\"volume\" value=\"50\">",
                 "<param name=\"mute\" value=\"0\">", "<param name=\"uiMode\" value=\"mini\">",
                 "<param name=\"windowlessVideo\" value=\"0\">", "<param name=\"fullScreen\" value=\"0\">",
                 "<param name=\"enableErrorDialogs\" value=\"-1\">", "<param name=\"SAMIStyle\" value>",
                 "<param name=\"SAMILang\" value>", "<param name=\"SAMIFilename\" value>", "</object>",
                 "</P>"});
}

}  // namespace

TStringList PreviewBlock(const std::string& path) { return PreviewBlock(path, path, TPreviewPlayers::ProgramTypes); }

TStringList PreviewBlock(const std::string& path, const std::string& linkArgument, TPreviewPlayers players) {
  // The name is shortened before it is escaped: cutting afterwards could split an HTML reference
  // in the middle.
  const std::string shown = HtmlEscape(ShortenFileName(FileNamePart(path)));
  const std::string escapedPath = HtmlEscape(path);
  const std::string_view extension = ExtensionPart(path);
  // GB18030 also uses ASCII letter values as second bytes of a character, so lower-casing has to
  // know the encoding. The extension in its own case stays for the Flash tests.
  const std::string lowerExtension = Gb18030Lower(extension);

  TStringList lines;
  // The "+" before the end marker becomes a blank that the dispatcher trims.
  Append(lines, {"<P align=center>" + shown + "&nbsp;<a name=\"Now\" href=\"sad://" + CommandLinkArgument(linkArgument) +
                     "+/END/\">",
                 "<span class=\"STYLE7\">", Gb18030("[保存并删除]"), "</span>", "</a><br>", "</P>"});
  // The tests are independent: a Flash movie under a get_video path gets
  // both Flash objects.
  if (extension == ".flv" || path.find("get_video") != std::string::npos)
    AppendFlashObject(lines, "player?vcastr_file=file:///" + escapedPath);
  if (extension == ".swf") AppendFlashObject(lines, escapedPath);
  if (IsOneOf(lowerExtension, kImageExtensions))
    Append(lines, {"<P align=center>", "<img src=\"" + escapedPath + "\" />", "</P>"});
  // ".mov" gets the player only with WithWebMedia, while ".webm" stands in the program's own table
  // and gets it either way.
  if (IsOneOf(lowerExtension, kMediaExtensions) ||
      (players == TPreviewPlayers::WithWebMedia && IsOneOf(lowerExtension, kWebMediaExtensions)))
    AppendMediaPlayer(lines, escapedPath);
  // A path that passes no test, such as "/v/a.txt", leaves just the six header lines.
  return lines;
}

void ShowPreview(const TSharedState& state, IBrowser& browser, const std::string& path) {
  ShowPreview(state, browser, path, path, TPreviewPlayers::ProgramTypes);
}

// linkArgument comes before file here but after it in PreviewBlock. Swapping the two strings still
// compiles, but the list page would then be searched for the file's path instead of the entry's
// link.
void ShowPreview(const TSharedState& state, IBrowser& browser, const std::string& linkArgument,
                 const std::string& file, TPreviewPlayers players) {
  ShowPageAtEntry(state, browser, "View.htm", linkArgument, PreviewBlock(file, linkArgument, players));
}

}  // namespace tavikon
