#pragma once
// Points between the writes of a change to the index, where a test can have
// the process killed to see what a crash at that moment leaves behind.
// TAVIKON_URLCACHE_KILL_AT=N kills the process (SIGKILL) at the N-th point
// it passes, counted from its start; unset, the points cost a getenv once.

namespace tavikon::urlcache {

void FaultPoint();

}  // namespace tavikon::urlcache
