#pragma once
// Date-time values as the cache entry carries them: local time in days since
// 30 December 1899, the fraction being the time of day; 0 stands for a time
// that was missing or could not be converted. A moment before 30 December
// 1899 is negative, its time of day counted away from zero (-1.5 is noon of
// 29 December 1899).

#include <cstdint>

namespace tavikon {

// Calendar fields of a date-time, to the millisecond.
struct TDateTimeFields {
  int Year = 1899;
  int Month = 12;  // 1 to 12
  int Day = 30;    // 1 to 31
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
  int DayOfWeek = 6;  // 0 is Sunday
  int DayOfYear = 363;  // 0 is 1 January
};

// The fields of a value from 0 up to the end of year 9999, the time of day
// rounded to the millisecond; false for anything else.
bool DecodeDateTime(double value, TDateTimeFields& fields);

// A FILETIME (100-nanosecond intervals since 1 January 1601, UTC) as a local
// date-time (localtime_r); 0 when it cannot be converted.
double FileTimeToDateTime(uint64_t fileTime);

}  // namespace tavikon
