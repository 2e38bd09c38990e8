#pragma once
// Where a finished download meets the URL cache: what the browser saved at
// the user's request is also kept in the cache, as any file the browser
// loads is, so that the next scan lists it.

#include "pages/DownloadAction.h"

namespace tavikon {

// Hands a finished download (its response and the file its body went to)
// to the URL cache. The entry is committed by the cache's capture of the
// browser's loads; until that is part of the program, nothing is kept and
// the saved file alone is the result.
void KeepDownloadInCache(const TDownloadedFile& file);

}  // namespace tavikon
