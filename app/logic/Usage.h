#pragma once
// The answers to --help and --version, and what a command line that cannot
// be followed prints.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/logic/CommandLine.h"

namespace tavikon {

// The folders the help names for this run.
struct TProgramPlaces {
  std::string CacheFolder;    // the URL cache the scan reads; empty when there is none
  std::string ProgramFolder;  // where the pages are written, ending in "/"
  std::string BrowserData;    // the browser's cookies and site storage; empty when there is none
  // The other browsers' cache folders the scan reads, one line each
  // ("Firefox: /home/u/.cache/mozilla/firefox/x.default/cache2").
  std::vector<std::string> BrowserCaches = {};
};

// The places of the running program: its folder, the URL cache that the
// URL-cache library picks under the current environment, and the other
// browsers' caches that the scan reads.
TProgramPlaces CurrentProgramPlaces();

// One screen (at most 24 lines of 80 columns, the paths aside): what the
// program does, its arguments and environment, and where the cache and the
// pages are.
std::string HelpText(const TProgramPlaces& places);
// "tavikon " and the version.
std::string VersionText();

// Prints what the command line asks for and returns the exit status when the
// program ends there: 0 for --help and --version, 2 for a command line it
// cannot follow. Nothing when the window is to start.
std::optional<int> AnswerCommandLine(const TCommandLine& line, const TProgramPlaces& places, std::ostream& out,
                                     std::ostream& err);

}  // namespace tavikon
