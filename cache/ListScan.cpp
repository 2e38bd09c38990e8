#include "cache/ListScan.h"

#include <cstdio>
#include <cstdlib>
#include <future>

#include "cache/EntryFilter.h"
#include "cache/ListPage.h"
#include "cache/PageFile.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

constexpr uint32_t ErrorPathNotFound = 3;
constexpr uint32_t ErrorAccessDenied = 5;

// The cache's folder cannot be made or opened (a name that leads through a
// file, a folder of someone else's, a read-only disk): every entry the
// browser keeps fails too, so the list says so rather than that no video
// was found.
bool FolderUnusable(uint32_t error) { return error == ErrorPathNotFound || error == ErrorAccessDenied; }

// Once a run: the list page says it at every refresh.
void ReportFolderUnusable(uint32_t error) {
  static bool told = false;
  if (told) return;
  told = true;
  const char* named = std::getenv("TAVIKON_URLCACHE");
  std::fprintf(stderr, "tavikon: the URL cache's folder %s cannot be made or opened (error %u)\n",
               named && *named ? named : "(the default one)", static_cast<unsigned>(error));
}

}  // namespace

void RefreshList(TScanContext& context) {
  // A save may have left its own text in the title.
  context.Title.SetTitle("Tavikon");
  // The black page stays if the scan fails before it shows the list.
  context.Browser.Navigate("about:<html> <body bgcolor=\"black\"> </body> </html>");
  std::string page;
  AppendPageHead(page);
  context.State.ListPageText.clear();
  // What is on its way comes first; with nothing on its way the page is
  // the one it has always been.
  if (context.Follows)
    for (const TFollowSummary& follow : context.Follows->FollowSummaries()) AppendFollowBlock(page, follow);

  // The browsers' caches are read while the URL cache is walked; a refresh
  // then takes about as long as the longer of the two.
  std::future<TBrowserCacheReading> browserReading;
  if (TBrowserEntries* browsers = context.BrowserEntries)
    browserReading = std::async(std::launch::async, [browsers] { return browsers->Read(); });

  TScanFilter filter(context.Filter);
  size_t listed = 0;
  const uint32_t walk = context.Cache.FindFirst(0);
  const uint32_t cacheError = FolderUnusable(walk) ? walk : 0;
  if (cacheError) ReportFolderUnusable(cacheError);
  if (walk == 0) {
    for (;;) {
      if (filter.Passes(context.Cache.EntryInfo())) {
        AppendEntryBlock(page, context.Cache.EntryInfo());
        ++listed;
      }
      // Any result but 0 ends the walk: 259 is the normal end, and after an
      // error the current entry is still the one just looked at.
      if (context.Cache.FindNext() != 0) break;
    }
  }
  if (browserReading.valid()) {
    // After the URL cache's own entries, which stand on the page exactly as
    // they would without these.
    context.BrowserEntries->Adopt(browserReading.get());
    for (const TListedBrowserEntry& entry : context.BrowserEntries->Listed()) {
      if (!filter.Passes(entry.Info)) continue;
      AppendEntryBlock(page, entry.Info, entry.Token, entry.Token);
      ++listed;
    }
  }
  AppendPageTail(page, listed > 0, cacheError);

  const std::string fileName = context.State.AppPath + "Check.htm";
  WritePageFile(fileName, page);
  // The lines as they stand in the file: a line break inside an entry's text
  // breaks the line there too.
  context.State.ListPageText = SplitPageText(page);
  context.Browser.Navigate(Gb18030ToUtf8(fileName));
}

}  // namespace tavikon
