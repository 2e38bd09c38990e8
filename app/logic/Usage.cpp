#include "app/logic/Usage.h"

#include "Container.h"
#include "platform/BrowserData.h"
#include "platform/ProgramFolder.h"

namespace tavikon {

TProgramPlaces CurrentProgramPlaces() {
  TProgramPlaces places;
  if (auto container = urlcache::LocateContainer()) places.CacheFolder = container->PathUtf8;
  places.ProgramFolder = ProgramFolderUtf8();
  places.BrowserData = BrowserDataFolderUtf8();
  return places;
}

std::string HelpText(const TProgramPlaces& places) {
  const std::string cache = places.CacheFolder.empty() ? "(none: no home folder)" : places.CacheFolder;
  return "Usage: tavikon [URL]\n"
         "Finds the media files (FLV video by default; SWF, WMA, MP3, WMV or every type\n"
         "on request) that web browsing left in a URL cache, lists them, previews them,\n"
         "saves copies of them and deletes their cache entries. The window is also a\n"
         "small web browser: what it loads lands in the cache it scans.\n"
         "\n"
         "  URL          an http:// or https:// address to open in the window after the\n"
         "               first scan, instead of the list of found files\n"
         "  --help       show this help and exit\n"
         "  --version    show the version and exit\n"
         "GTK's own options (--display=DISPLAY and others) are taken as well.\n"
         "\n"
         "Environment:\n"
         "  TAVIKON_URLCACHE   the URL cache to scan: an Internet Explorer 5 container\n"
         "                     (a Content.IE5 folder with index.dat), for example one\n"
         "                     copied from a Windows profile\n"
         "  TAVIKON_FORUM_URL  the address that the forum badge opens\n"
         "\n"
         "URL cache: " + cache + "\n"
         "           ($TAVIKON_URLCACHE, else $XDG_CACHE_HOME/tavikon/Content.IE5, else\n"
         "           ~/.cache/tavikon/Content.IE5, which is created empty on first use)\n"
         "Pages:     the list, preview and progress pages are written into the program's\n"
         "           own folder, " + places.ProgramFolder + "\n" +
         (places.BrowserData.empty() ? "" : "Logins:    the sites' cookies and storage, in " + places.BrowserData + "\n");
}

std::string VersionText() { return std::string("tavikon ") + TAVIKON_VERSION + "\n"; }

std::optional<int> AnswerCommandLine(const TCommandLine& line, const TProgramPlaces& places, std::ostream& out,
                                     std::ostream& err) {
  switch (line.Request) {
    case TStartRequest::Run:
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
  return 2;
}

}  // namespace tavikon
