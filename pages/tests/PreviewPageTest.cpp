// The preview page: its blocks per file type, where it is spliced into the
// list page, and the save-and-delete link it carries.

#include "pages/PreviewPage.h"

#include <gtest/gtest.h>

#include "ClickedLink.h"
#include "PageFixture.h"
#include "RecordingCommandTarget.h"
#include "RecordingWindow.h"
#include "pages/CommandDispatcher.h"

namespace tavikon {
namespace {

// The blocks a preview holds, read from its lines: "header+flv+img".
std::string Blocks(const TStringList& lines) {
  // Starts at "header" without looking for it, so a path that gets no player or image gives
  // "header" alone; the tags follow in the order of the lines.
  std::string blocks = "header";
  for (const std::string& line : lines) {
    // The longer prefix has to be tested first: an FLV player's movie line also begins with the
    // plain movie prefix below and would be counted as "+swf".
    if (line.starts_with("<param name=\"movie\" value=\"player?vcastr_file="))
      blocks += "+flv";
    else if (line.starts_with("<param name=\"movie\""))
      blocks += "+swf";
    else if (line.starts_with("<img src="))
      blocks += "+img";
    else if (line.find("CLSID:6BF52A52-394A-11d3-B153-00C04F79FAA6") != std::string::npos)
      blocks += "+wmp";
  }
  return blocks;
}

TEST(PreviewBlock, WritesTheHeaderAndTheFlvPlayerAsThePagesExpectThem) {
  const TStringList expected = {
      "<P align=center>clip[1].flv&nbsp;<a name=\"Now\" href=\"sad:///c/Content.IE5/AB12/clip[1].flv+/END/\">",
      "<span class=\"STYLE7\">",
      Gb18030("[保存并删除]"),
      "</span>",
      "</a><br>",
      "</P>",
      "<P align=center>",
      "<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" "
      "codebase=\"https://download.tavikon.example/pub/shockwave/cabs/flash/swflash.cab#version=6,0,29,0\" "
      "width=\"280\" height=\"210\">",
      "<param name=\"movie\" value=\"player?vcastr_file=file:////c/Content.IE5/AB12/clip[1].flv\">",
      "<param name=\"quality\" value=\"high\">",
      "<param name=\"allowFullScreen\" value=\"true\" />",
      "<embed src=\"player?vcastr_file=file:////c/Content.IE5/AB12/clip[1].flv\" allowFullScreen=\"true\"  "
      "quality=\"high\" pluginspage=\"https://www.tavikon.example/go/getflashplayer\" "
      "type=\"application/x-shockwave-flash\" ",
      "width=\"280\" height=\"210\"></embed>",
      "</object></P>",
  };
  EXPECT_EQ(PreviewBlock("/c/Content.IE5/AB12/clip[1].flv"), expected);
}

TEST(PreviewBlock, WritesTheFlashMovieImageAndMediaPlayerBlocks) {
  const TStringList swf = PreviewBlock("/c/m.swf");
  // 6 header lines and 8 player lines make 14, which puts the movie parameter at 6 + 2 = 8 and the
  // embed tag at 6 + 5 = 11. The assert stops the test before those indexes could run past a
  // shorter block.
  ASSERT_EQ(swf.size(), 14u);
  // A Flash movie is loaded by its own path, where an FLV is handed to "player" as the vcastr_file
  // argument.
  EXPECT_EQ(swf[8], "<param name=\"movie\" value=\"/c/m.swf\">");
  EXPECT_EQ(swf[11], "<embed src=\"/c/m.swf\" allowFullScreen=\"true\"  quality=\"high\" "
                     "pluginspage=\"https://www.tavikon.example/go/getflashplayer\" "
                     "type=\"application/x-shockwave-flash\" ");

  const TStringList image = PreviewBlock("/c/p.JPG");
  // The first 6 lines are the header that every type shares, so the comparison starts at the
  // block's own lines.
  EXPECT_EQ(TStringList(image.begin() + 6, image.end()),
            (TStringList{"<P align=center>", "<img src=\"/c/p.JPG\" />", "</P>"}));

  const TStringList media = PreviewBlock("/c/s.mp3");
  const TStringList expectedMedia = {
      "<P align=center>",
      "<object id=\"player\" height=\"200\" width=\"260\" classid=\"CLSID:6BF52A52-394A-11d3-B153-00C04F79FAA6\">",
      "<param NAME=\"AutoStart\" VALUE=\"-1\"><param NAME=\"Balance\" VALUE=\"0\">",
      "<param name=\"enabled\" value=\"-1\"><param NAME=\"EnableContextMenu\" VALUE=\"-1\">",
      "<param NAME=\"url\" value=\"/c/s.mp3\">",
      "<param NAME=\"PlayCount\" VALUE=\"1\">",
      "<param name=\"rate\" value=\"1\">",
      "<param name=\"currentPosition\" value=\"0\">",
      "<param name=\"currentMarker\" value=\"0\">",
      "<param name=\"defaultFrame\" value=\"\">",
      "<param name=\"invokeURLs\" value=\"0\">",
      "<param name=\"baseURL\" value=\"\">",
      "<param name=\"stretchToFit\" value=\"0\">",
      "<param name=\"volume\" value=\"50\">",
      "<param name=\"mute\" value=\"0\">",
      "<param name=\"uiMode\" value=\"mini\">",
      "<param name=\"windowlessVideo\" value=\"0\">",
      "<param name=\"fullScreen\" value=\"0\">",
      "<param name=\"enableErrorDialogs\" value=\"-1\">",
      "<param name=\"SAMIStyle\" value>",
      "<param name=\"SAMILang\" value>",
      "<param name=\"SAMIFilename\" value>",
      "</object>",
      "</P>",
  };
  EXPECT_EQ(TStringList(media.begin() + 6, media.end()), expectedMedia);
}

// The table fixes how each test treats case: ".flv", "get_video" and ".swf" match in lower case
// only, while the image and media extensions match in either case. "/c/get_video/clip.FLV" still
// gets the FLV player, through its folder. An extension has to match whole: ".mp4" gives the media
// player and ".mp4a" nothing.
TEST(PreviewBlock, ChoosesTheBlocksByExtensionAndGetVideo) {
  struct Case {
    std::string path;
    std::string blocks;
  };
  // The list's type is spelled out because a range-for cannot deduce it from bare braces.
  for (const Case& c : std::initializer_list<Case>{
           {"/c/clip.flv", "header+flv"},
           {"/c/CLIP.FLV", "header"},                 // the FLV test is case-sensitive
           {"/c/get_video[1]", "header+flv"},
           {"/c/get_video/clip.FLV", "header+flv"},   // anywhere in the path, folders too
           {"/c/GET_VIDEO[1].FLV", "header"},
           {"/c/Get_Video[1]", "header"},
           {"/c/m.swf", "header+swf"},
           {"/c/M.SWF", "header"},
           {"/c/get_video.swf", "header+flv+swf"},    // the tests are independent
           {"/c/get_video.jpg", "header+flv+img"},
           {"/c/a.jpg", "header+img"},
           {"/c/a.JPG", "header+img"},
           {"/c/a.Jpeg", "header+img"},
           {"/c/a.GIF", "header+img"},
           {"/c/a.png", "header+img"},
           {"/c/a.bmp", "header+img"},
           {"/c/a.MP3", "header+wmp"},
           {"/c/a.WMV", "header+wmp"},
           {"/c/a.WMA", "header+wmp"},
           {"/c/a.mp4", "header+wmp"},
           {"/c/a.M4V", "header+wmp"},
           {"/c/a.webm", "header+wmp"},
           {"/c/a.m4a", "header+wmp"},
           {"/c/a.ogg", "header+wmp"},
           {"/c/a.opus", "header+wmp"},
           {"/c/a.mkv", "header+wmp"},
           {"/c/a.mp4a", "header"},
           {"/c/a.txt", "header"},
           {"/c/clip.flv/noext", "header"},           // a dot in a folder is no extension
           {Gb18030("/c/视频 1.flv"), "header+flv"},
       }) {
    EXPECT_EQ(Blocks(PreviewBlock(c.path)), c.blocks) << c.path;
  }
}

TEST(PreviewBlock, ShowsTheNameShortenedAndEveryPathEscaped) {
  // 26 letters, 3 digits and ".flv" make 33 characters, a length that is still shown whole.
  const std::string name33 = "abcdefghijklmnopqrstuvwxyz012.flv";
  ASSERT_EQ(name33.size(), 33u);
  EXPECT_TRUE(PreviewBlock("/c/" + name33)[0].starts_with("<P align=center>" + name33 + "&nbsp;"));
  // 40 characters come out as 33: "abcdefghi", three dots, "jk" and the last 19 characters. The
  // ten letters from l to u are dropped.
  EXPECT_TRUE(PreviewBlock("/c/abcdefghijklmnopqrstuvwxyz0123456789.flv")[0].starts_with(
      "<P align=center>abcdefghi...jkvwxyz0123456789.flv&nbsp;"));

  const std::string path = "/c/Tom & \"Jerry\" <1>.mp3";
  const std::string escaped = "/c/Tom &amp; &quot;Jerry&quot; &lt;1&gt;.mp3";
  const TStringList lines = PreviewBlock(path);
  EXPECT_TRUE(lines[0].starts_with("<P align=center>Tom &amp; &quot;Jerry&quot; &lt;1&gt;.mp3&nbsp;"));
  // The url parameter is the fifth line after the 6 header lines, hence index 10.
  EXPECT_EQ(lines[10], "<param NAME=\"url\" value=\"" + escaped + "\">");
  // A bare quote would end the attribute that holds the path. The escaped form puts a semicolon
  // before "Jerry", so this search finds unescaped quotes only, in the header's link as well as in
  // the player's lines.
  for (const std::string& line : lines) EXPECT_EQ(line.find("\"Jerry"), std::string::npos) << line;
}

// The header's link goes through the browser and the dispatcher and still
// names exactly the previewed file.
TEST(PreviewBlock, SaveAndDeleteLinkGivesBackTheExactPath) {
  // Each path holds text that one decoding too many would change: "a+b" could turn into "a b", and
  // "100%41" into "100A".
  for (const std::string& path : {Gb18030("/c/视频 a+b.flv"), std::string("/c/100%41 & \"x\" <y>.flv"),
                                  std::string("/c/get_video[1]")}) {
    const std::string url = ClickedLinkUrl(LinkHref(PreviewBlock(path)[0], "sad://"));
    TRecordingCommandTarget target;
    // A fixed position, since the dispatcher's constructor requires one; the expected call depends
    // on the link alone.
    struct : IWindowPosition {
      int Left() const override { return 0; }
      int Top() const override { return 0; }
    } window;
    TRecordingWindow browser;
    TCommandDispatcher dispatcher(target, window, browser);
    bool cancel = false;
    dispatcher.WeberBeforeNavigate2(url, TNavigationOrigin::OwnPage, cancel);
    EXPECT_EQ(target.Calls, std::vector<std::string>{"SaveAndDelete(" + path + ")"}) << url;
  }
}

class ShowPreviewTest : public testing::Test {
 protected:
  // Supplies both sides of a preview: State holds the list page that is read, and State.AppPath
  // names the folder where View.htm is written.
  TProgramFolder Program;
  TRecordingWindow Window;
};

// Head lines before the first entry block, lines per entry block.
constexpr size_t kHeadLines = 14;
// Both counts follow the layout that the list page's writer produces, so a line added there has to
// be added here. An entry's first link is its second line: entry 0 has it at 14 + 1 = 15, entry 1
// at 14 + 38 + 1 = 53.
constexpr size_t kEntryLines = 38;

TEST_F(ShowPreviewTest, SplicesTheBlockBeforeTheFirstLinkThatBeginsWithThePath) {
  struct Case {
    std::string path;
    int entry;  // whose first link the block precedes; -1: nowhere
  };
  const std::string odd = Gb18030("/c/视频 Tom & \"Jerry\" <1>.flv");
  Program.List({{"/c/x.flv", "http://a/x"},
                {"/c/clip.flv.part", "http://a/part"},  // begins with the path of the next entry
                {"/c/clip.flv", "http://a/clip"},
                {odd, "http://a/odd"}});
  // A copy taken before the first preview, used to build each expected page and to show afterwards
  // that the state did not change.
  const TStringList list = Program.State.ListPageText;
  for (const Case& c : std::initializer_list<Case>{
           {"/c/x.flv", 0},
           {"/c/clip.flv", 1},
           {odd, 3},
           {"/c/gone.flv", -1},
           {"/c/X.flv", -1},  // differs in one byte
       }) {
    // With entry -1 this stays the plain list: a path found on no link still gets a page, just
    // without a block.
    TStringList expected = list;
    if (c.entry >= 0) {
      const TStringList block = PreviewBlock(c.path);
      // "/c/clip.flv" is entry 2, yet its block goes before entry 1, at 53, because the link to
      // "/c/clip.flv.part" begins with the same text and comes first.
      const size_t at = kHeadLines + kEntryLines * c.entry + 1;
      // Catches line counts that no longer fit the list page, before a wrong index could pass for
      // a wrong splice.
      ASSERT_TRUE(expected[at].starts_with("<a href=\"prv://"));
      expected.insert(expected.begin() + at, block.begin(), block.end());
    }
    // The window serves all cases, so without this the log would still hold the previous case's
    // navigation.
    Window.Log.clear();
    ShowPreview(Program.State, Window, c.path);
    EXPECT_EQ(Program.ReadPage("View.htm"), JoinPageLines(expected)) << c.path;
    EXPECT_EQ(Window.Log, std::vector<std::string>{"Navigate " + Program.Address("View.htm") + "#Now"});
    // The block must go into a copy of the list. Left in the state, it would turn up again in the
    // next preview.
    EXPECT_EQ(Program.State.ListPageText, list);
  }
}

TEST_F(ShowPreviewTest, AFailedPageWriteIsReportedAndShowsNothing) {
  Program.List({{"/c/x.flv", "http://a/x"}});
  // Only the path used for writing changes, and no folder "missing" exists in it, so View.htm
  // cannot be created.
  Program.State.AppPath += "missing/";
  EXPECT_THROW(ShowPreview(Program.State, Window, "/c/x.flv"), TError);
  // An empty log shows that navigation waits for a successful write; otherwise the browser would
  // be sent to a page that is absent or left from an earlier preview.
  EXPECT_TRUE(Window.Log.empty());
}

}  // namespace
}  // namespace tavikon
