#include "cache/ListScan.h"

#include "cache/EntryFilter.h"
#include "cache/ListPage.h"
#include "cache/PageFile.h"
#include "platform/Gb18030.h"

namespace tavikon {

void RefreshList(TScanContext& context) {
  // A save may have left its own text in the title.
  context.Title.SetTitle("Tavikon");
  // The black page stays if the scan fails before it shows the list.
  context.Browser.Navigate("about:<html> <body bgcolor=\"black\"> </body> </html>");
  std::string page;
  AppendPageHead(page);
  context.State.ListPageText.clear();

  TScanFilter filter(context.Filter);
  size_t listed = 0;
  if (context.Cache.FindFirst(0) == 0) {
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
  AppendPageTail(page, listed > 0);

  const std::string fileName = context.State.AppPath + "Check.htm";
  WritePageFile(fileName, page);
  // The lines as they stand in the file: a line break inside an entry's text
  // breaks the line there too.
  context.State.ListPageText = SplitPageText(page);
  context.Browser.Navigate(Gb18030ToUtf8(fileName));
}

}  // namespace tavikon
