/*
 * Sets a starting follow's bound; spare 10 with expected 12 gives 0, not a wrapped difference.
 */
#include "capture/FollowQueue.h"

namespace tavikon {

TFollowBudget FollowBudget(std::optional<uint64_t> spare, uint64_t expected) {
  if (!spare) return {kFollowBoundUntold, false};
  return {*spare > expected ? *spare - expected : 0, true};
}

}  // namespace tavikon
