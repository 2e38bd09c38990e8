#pragma once
// The lines of the list page: the head every page of the program shares, one
// block per video fetched from a manifest meanwhile, one block per listed
// entry, and the tail with the delete-all or no-file
// paragraph and the link bar. Lines are GB18030. Each function appends its lines
// to the page text, every line followed by CR LF: the page is built as the
// one text that is written, since a scan may list thousands of entries.

#include <cstdint>
#include <string>
#include <string_view>

#include "cache/FollowList.h"
#include "cache/IECache.h"

namespace tavikon {

// The 14 head lines: the style sheet (white 12-pixel text on black, links
// underlined only under the mouse) and the start of the centred table.
void AppendPageHead(std::string& page);

// The 38 lines of one entry: a preview link showing the access time, the
// shortened file name and the size, then the preview, save, delete and
// source-URL links. The file name and the plain source-URL link are
// HTML-escaped; the command links carry CommandLinkArgument of the local path
// and the source URL.
void AppendEntryBlock(std::string& page, const TEntryInfo& entry);

// The same block with other arguments in its command links: `target` in the
// preview and save links, `deleteTarget` in the delete link.
void AppendEntryBlock(std::string& page, const TEntryInfo& entry, std::string_view target,
                      std::string_view deleteTarget);

// The 22 lines of one follow, shown above the entries: how far it is ("正在
// 获取 42%", or waiting), its title (cut to a readable length, HTML-escaped)
// and what it fetched so far in Kb, then its stop link, "stp://ID/END/".
void AppendFollowBlock(std::string& page, const TFollowSummary& follow);

// What the entry's plain link to its source URL points at: the URL itself
// when it is a web address (http, https, ftp), else "#", so that an address
// from the cache can never run script in the page.
std::string SourceLinkTarget(const std::string& url);

// The 21 closing lines: the end of the table, the delete-all paragraph when
// entries were listed or the no-file paragraph when none were, and the link
// bar (search again, set the search format, the forum). cacheError, when
// not 0, is why the URL cache could not be read (its folder cannot be made
// or opened): a paragraph saying so comes before the others.
void AppendPageTail(std::string& page, bool anyEntryListed, uint32_t cacheError = 0);

}  // namespace tavikon
