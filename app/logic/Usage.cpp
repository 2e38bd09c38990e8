/*
 * Gathers the folders this run works with, words the help and the version, and picks the stream
 * and exit status that a parsed command line calls for. The folders are looked up only in
 * CurrentProgramPlaces; HelpText works from the places it is handed, so made-up ones serve as
 * well. AnswerCommandLine uses both texts, and its result tells the caller whether to go on or to
 * end.
 */
#include "app/logic/Usage.h"

#include "Container.h"
#include "cache/BrowserCacheFolders.h"
#include "platform/BrowserData.h"
#include "platform/ProgramFolder.h"

namespace tavikon {

TProgramPlaces CurrentProgramPlaces() {
  TProgramPlaces places;
  // Without a container CacheFolder stays empty, which HelpText turns into "(none: no home
  // folder)".
  if (auto container = urlcache::LocateContainer()) places.CacheFolder = container->PathUtf8;
  places.ProgramFolder = ProgramFolderUtf8();
  places.BrowserData = BrowserDataFolderUtf8();
  std::vector<std::string> ignored;
  for (const TBrowserCacheFolder& folder : BrowserCacheFolders(&ignored))
    places.BrowserCaches.push_back(folder.BrowserName + ": " + folder.Path);
  // Ignored folders join the same list after those that are read; only the prefix tells them apart
  // in the help.
  for (const std::string& path : ignored) places.BrowserCaches.push_back("(no browser's cache, not read) " + path);
  return places;
}

std::string HelpText(const TProgramPlaces& places) {
  const std::string cache = places.CacheFolder.empty() ? "(none: no home folder)" : places.CacheFolder;
  // This ends the heading "Other browsers' caches read:", which has no line end of its own: "
  // (none)" finishes it on the same line, while a bare line end puts the folders below it.
  std::string browsers = places.BrowserCaches.empty() ? " (none)\n" : "\n";
  for (const std::string& folder : places.BrowserCaches) browsers += "  " + folder + "\n";
  // With a BrowserData folder and no browser caches this makes exactly 24 lines, the most the test
  // allows, so a line added here needs another one removed.
  return "Usage: tavikon [URL]\n"
         "Finds the media files (FLV video by default; SWF, WMA, MP3, WMV, MP4, WebM or\n"
         "all) that browsing left in a URL cache and in other browsers' caches, lists,\n"
         "previews and saves them, and deletes their entries. The window is also a small\n"
         "web browser: what it loads lands in the cache it scans.\n"
         "\n"
         "  URL          an http:// or https:// address to open in the window after the\n"
         "               first scan, instead of the list of found files\n"
         "  --help       show this help and exit\n"
         "  --version    show the version and exit\n"
         "GTK's own options (--display=DISPLAY and others) are taken as well.\n"
         "\n"
         "Environment:\n"
         "  TAVIKON_URLCACHE   the URL cache to scan: an Internet Explorer 5 container\n"
         "                     (Content.IE5 with index.dat), as copied from Windows\n"
         "  TAVIKON_FORUM_URL  the address that the forum badge opens\n"
         "  TAVIKON_BROWSER_CACHES  Chromium and Firefox cache folders to read instead\n"
         "                     of those found (\":\" between them; empty for none)\n"
         "URL cache: " + cache + "\n"
         "           ($TAVIKON_URLCACHE, else $XDG_CACHE_HOME/tavikon/Content.IE5, else\n"
         "           ~/.cache/tavikon/Content.IE5, which is created empty on first use)\n"
         "Other browsers' caches read:" + browsers +
         "Pages:     written into the program's own folder, " + places.ProgramFolder + "\n" +
         (places.BrowserData.empty() ? "" : "Logins:    the sites' cookies and storage, in " + places.BrowserData + "\n");
}

std::string VersionText() { return std::string("tavikon ") + TAVIKON_VERSION + "\n"; }

std::optional<int> AnswerCommandLine(const TCommandLine& line, const TProgramPlaces& places, std::ostream& out,
                                     std::ostream& err) {
  switch (line.Request) {
    case TStartRequest::Run:
      // Empty rather than 0, because the caller ends the program on any value, and 0 is the status
      // of --help and --version.
      return std::nullopt;
    case TStartRequest::Help:
      out << HelpText(places);
      return 0;
    case TStartRequest::Version:
      out << VersionText();
      return 0;
    case TStartRequest::UnknownOption:
      err << line.Problem << "\n\n" << HelpText(places);
      return 2;
    case TStartRequest::BadArgument:
      err << line.Problem << "\nRun 'tavikon --help' to see what it takes.\n";
      return 2;
  }
  // Every named request has returned by now; only a value outside the enumeration gets here.
  return 2;
}

}  // namespace tavikon
