#pragma once
// Taking back what a writer that was killed midway left behind: blocks of
// the index marked used that no record reaches, and files in the cache
// folders that no entry names. Run under the writer's lock, at the first
// commit a process makes to a container, within a time budget.

#include <chrono>

#include "Container.h"
#include "Store.h"

namespace tavikon::urlcache {

// Files younger than this are left alone: a commit may be copying one in
// that it has not named in the index yet.
constexpr std::chrono::seconds StrayFileAge{3600};

// Frees the unreached blocks of the store over index, then removes stray
// files older than StrayFileAge until the deadline (the rest waits for the
// next process, which starts at another cache folder). A usage a killed writer left counted high is put right by
// the next trim.
void ReclaimLeftovers(TStore& store, TIndex& index, const TContainer& container,
                      std::chrono::steady_clock::time_point deadline);

}  // namespace tavikon::urlcache
