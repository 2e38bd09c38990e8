#pragma once
#include <cstdint>

namespace tavikon {

// The percentage a copy reports with each chunk: transferred / total, times
// 100, in 80-bit extended precision, truncated toward zero. So 53 of 100 give
// 52 (the quotient times 100 lies just below 53) and 100 appears only once
// everything is copied. A source that grew after its size was taken, or was
// empty then, reports 100 rather than a figure past the end of the bar.
uint8_t CopyRate(uint32_t transferred, uint32_t total);

}  // namespace tavikon
