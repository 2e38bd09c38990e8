#pragma once
// Keeping the cache to its size: the header's cache limit in bytes and the
// index's capacity in blocks. When a commit would pass either, entries go,
// least recently accessed first, with their files.

#include <cstdint>
#include <string_view>

#include "Container.h"
#include "Store.h"

namespace tavikon::urlcache {

// Whether a sticky entry is within its exempt time (counted from its last
// access), in which no trim takes it.
bool IsExempt(const TUrlRecord& record, uint64_t now);

// Removes entries, least recently accessed first, until the files of the
// entries that are not sticky (the header's CacheUsage) take at most
// maxBytes and at most maxBlocks blocks of the index are in use, or no entry
// is left that may go. Sticky entries count apart (ExemptUsage): the limit
// is not theirs, and they go only once their exempt time is over, and then
// only while room is being made. Never the entries for keepUrl. The header's
// usage is first set to what the records say, so a count left high by a
// writer that died is put right. Returns how many entries went.
size_t TrimCache(TStore& store, const TContainer& container, std::string_view keepUrl, uint64_t maxBytes,
                 uint32_t maxBlocks);

}  // namespace tavikon::urlcache
