#pragma once
// The time shown before each entry of the list page.

#include <string>

namespace tavikon {

// For a value of 0 or more: the date in the short date format of LC_TIME
// (nl_langinfo(D_FMT)), then, unless the time of day is 0:00:00, a blank and
// the time in its long time format (T_FMT). Negative values and values that
// are no date-time give the empty string. The result is GB18030.
std::string FormatEntryTime(double value);

}  // namespace tavikon
