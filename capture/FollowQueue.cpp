#include "capture/FollowQueue.h"

namespace tavikon {

TFollowBudget FollowBudget(uint64_t cacheBound, std::optional<uint64_t> spare, uint64_t expected) {
  if (!spare) return {cacheBound, false};
  const uint64_t room = *spare > expected ? *spare - expected : 0;
  if (room < cacheBound) return {room, true};
  return {cacheBound, false};
}

}  // namespace tavikon
