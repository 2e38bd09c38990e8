// What the code under test holds in memory at its most: the test program
// counts every byte that operator new hands out and takes back.
#pragma once

#include <cstdint>

namespace tavikon::streams::testing {

// Starts a new measure from what is held now.
void ResetAllocationPeak();
// The most held at once since the reset, beyond what was held at the reset.
uint64_t AllocationPeak();

}  // namespace tavikon::streams::testing
