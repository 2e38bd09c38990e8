/*
 * Runs tables of argument lists through ParseCommandLine and AnswerCommandLine, with string
 * streams in place of standard output and standard error, so no display is needed. The folders are
 * made up, which keeps the expected help independent of the machine. The last two tests look at
 * HelpText alone: its size, and how it lists the folders.
 */
#include "app/logic/CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/logic/Usage.h"

namespace tavikon {
namespace {

// Covers the order rules as well as single arguments: an address before "--help" is dropped along
// with the rest, so StartUrl stays empty, and "--help" after "--" is an operand that fails as an
// address.
TEST(CommandLine, ReadsWhatTheArgumentsAsk) {
  using enum TStartRequest;
  struct Case {
    std::vector<std::string> arguments;
    TStartRequest request;
    std::string startUrl;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{}, Run, ""},
           {{"http://127.0.0.1:8000/page.html"}, Run, "http://127.0.0.1:8000/page.html"},
           {{"HTTPS://video.example/视频"}, Run, "HTTPS://video.example/视频"},
           {{"--", "https://example.com/-x"}, Run, "https://example.com/-x"},
           {{"--help"}, Help, ""},
           {{"-h"}, Help, ""},
           {{"https://example.com/", "--help"}, Help, ""},
           {{"--version"}, Version, ""},
           {{"--verbose"}, UnknownOption, ""},
           {{"-"}, UnknownOption, ""},
           {{"--help=1"}, UnknownOption, ""},
           // The operand could otherwise reach the window as a command link,
           // a local file or an inline document.
           {{"dal://x/END/"}, BadArgument, ""},
           {{"prv:///tmp/a.flv/END/"}, BadArgument, ""},
           {{"/home/u/Check.htm"}, BadArgument, ""},
           {{"about:<b>x</b>"}, BadArgument, ""},
           {{"file:///etc/passwd"}, BadArgument, ""},
           {{"example.com"}, BadArgument, ""},
           {{"--", "--help"}, BadArgument, ""},
           {{""}, BadArgument, ""},
           {{"http://a.example/", "http://b.example/"}, BadArgument, ""},
       }) {
    std::string shown;
    // The brackets keep an empty argument visible in a failure message: {""} shows as "[]", no
    // arguments as nothing.
    for (const std::string& a : c.arguments) shown += "[" + a + "]";
    TCommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.Request, c.request) << shown;
    EXPECT_EQ(line.StartUrl, c.startUrl) << shown;
    // Holds in both directions: the two refusals must explain themselves, and the other requests
    // must leave Problem empty.
    EXPECT_EQ(line.Problem.empty(), c.request != UnknownOption && c.request != BadArgument) << shown;
  }
}

TEST(CommandLine, AnswersOnTheRightStreamWithTheRightStatus) {
  // BrowserCaches keeps its empty default here.
  const TProgramPlaces places{"/home/u/.cache/tavikon/Content.IE5", "/home/u/.local/lib/tavikon/",
                              "/home/u/.local/share/tavikon"};
  struct Case {
    std::vector<std::string> arguments;
    std::optional<int> status;
    bool helpOnOut;
    bool helpOnErr;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{}, std::nullopt, false, false},
           {{"https://example.com/"}, std::nullopt, false, false},
           {{"--help"}, 0, true, false},
           {{"--version"}, 0, false, false},
           {{"--bogus"}, 2, false, true},
           {{"ftp://example.com/"}, 2, false, false},
       }) {
    std::ostringstream out, err;
    TCommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(AnswerCommandLine(line, places, out, err), c.status) << c.arguments.size();
    // Comparing with the flag also fails a row where the help turns up unasked. On standard output
    // the help must be the whole text; on standard error it is searched for, since Problem comes
    // before it.
    EXPECT_EQ(out.str() == HelpText(places), c.helpOnOut);
    EXPECT_EQ(err.str().find(HelpText(places)) != std::string::npos, c.helpOnErr);
    // An empty status does not equal 2, so the rows that start the window skip this check.
    if (c.status == 2) {
      EXPECT_TRUE(err.str().starts_with(line.Problem + "\n")) << err.str();
    }
    if (!c.status) {
      EXPECT_TRUE(out.str().empty() && err.str().empty());
    }
  }
  // The "--version" row above only shows that the help was not printed; the text itself is checked
  // here.
  std::ostringstream out, err;
  AnswerCommandLine(ParseCommandLine({"--version"}), places, out, err);
  EXPECT_TRUE(out.str().starts_with("tavikon ")) << out.str();
  EXPECT_TRUE(err.str().empty());
}

TEST(CommandLine, HelpFitsOneScreenAndNamesTheEnvironmentAndTheFolders) {
  const TProgramPlaces places{"/CACHE", "/PROGRAM/", "/DATA"};
  const std::string help = HelpText(places);
  // The line end after each folder shows that the path closes its line, with nothing run on behind
  // it.
  for (const char* needle : {"TAVIKON_URLCACHE", "TAVIKON_FORUM_URL", "URL", "/CACHE\n", "/PROGRAM/\n", "/DATA\n"})
    EXPECT_NE(help.find(needle), std::string::npos) << needle;
  std::istringstream lines(help);
  int count = 0;
  // The size is counted in bytes, which equals columns as long as the help and these folders are
  // plain ASCII. The short paths matter too, since a long one could pass 80 by itself.
  for (std::string text; std::getline(lines, text); ++count) EXPECT_LE(text.size(), 80u) << text;
  EXPECT_LE(count, 24);
}

TEST(CommandLine, HelpNamesTheOtherBrowsersCachesThisRunReads) {
  // The empty third place leaves out the "Logins:" line, so the browser caches are tested without
  // it.
  TProgramPlaces places{"/CACHE", "/PROGRAM/", ""};
  EXPECT_NE(HelpText(places).find("TAVIKON_BROWSER_CACHES"), std::string::npos);
  EXPECT_NE(HelpText(places).find("caches read: (none)\n"), std::string::npos);
  // The same places are reused with two folders added, so the heading is seen in both forms:
  // closed by "(none)" on its own line, then followed by one indented line for each folder, in the
  // order given.
  places.BrowserCaches = {"Chromium: /C/Default/Cache/Cache_Data", "Firefox: /F/cache2"};
  EXPECT_NE(HelpText(places).find("caches read:\n  Chromium: /C/Default/Cache/Cache_Data\n  Firefox: /F/cache2\n"),
            std::string::npos);
}

}  // namespace
}  // namespace tavikon
