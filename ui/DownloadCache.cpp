/*
 * An empty hook: calling it leaves the URL cache unchanged.
 */
#include "ui/DownloadCache.h"

namespace tavikon {

void KeepDownloadInCache(const TDownloadedFile&) {}

}  // namespace tavikon
