#pragma once
// The lines of the list page: the head every page of the program shares, one
// block per listed entry, and the tail with the delete-all or no-file
// paragraph and the link bar. Lines are GBK.

#include "cache/IECache.h"
#include "cache/SharedState.h"

namespace tavikon {

// The 14 head lines: the style sheet (white 12-pixel text on black, links
// underlined only under the mouse) and the start of the centred table.
const TStringList& PageHeadLines();

// The 38 lines of one entry: a preview link showing the access time, the
// shortened file name and the size, then the preview, save, delete and
// source-URL links. The local path, source URL and file name are
// HTML-escaped.
void AppendEntryBlock(TStringList& page, const TEntryInfo& entry);

// The 21 closing lines: the end of the table, the delete-all paragraph when
// entries were listed or the no-file paragraph when none were, and the link
// bar (search again, set the search format, the forum).
void AppendPageTail(TStringList& page, bool anyEntryListed);

}  // namespace tavikon
