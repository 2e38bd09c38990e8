#include "cache/DateTime.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace tavikon {
namespace {

constexpr int64_t MillisecondsPerDay = 86400000;
constexpr int MaxYear = 9999;

// Days from 1 January 1970 to a date of the proleptic Gregorian calendar
// (the civil-from-days pair of algorithms by Howard Hinnant).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

// Day 0 of the date-time scale.
const int64_t EpochDays = DaysFromCivil(1899, 12, 30);

int64_t FloorDivide(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The UTC offset of local time at a moment, in seconds (localtime_r). A scan
// converts four times per entry, so the offset of a whole day is remembered
// once its first and last second agree; offsets change a few times a year
// at most. What is remembered belongs to the TZ setting it was found under.
bool LocalOffset(time_t moment, long& offset) {
  struct TDayOffset {
    int64_t Day = INT64_MIN;
    long Offset = 0;
  };
  static thread_local TDayOffset remembered[64];
  // TZ values never hold a NUL, so these two markers match none of them.
  static const std::string Unset("\0unset", 6);
  static thread_local std::string zone("\0none", 5);
  const char* tz = getenv("TZ");
  if (tz == nullptr ? zone != Unset : zone != tz) {
    for (TDayOffset& day : remembered) day = TDayOffset();
    zone = tz == nullptr ? Unset : tz;
  }
  const int64_t day = FloorDivide(moment, 86400);
  TDayOffset& slot = remembered[static_cast<uint64_t>(day) % 64];
  if (slot.Day == day) {
    offset = slot.Offset;
    return true;
  }
  const time_t first = static_cast<time_t>(day * 86400);
  const time_t last = first + 86399;
  struct tm atFirst, atLast;
  if (localtime_r(&first, &atFirst) != nullptr && localtime_r(&last, &atLast) != nullptr &&
      atFirst.tm_gmtoff == atLast.tm_gmtoff) {
    slot = TDayOffset{day, atFirst.tm_gmtoff};
    offset = slot.Offset;
    return true;
  }
  // The offset changes on this day: this moment's own.
  struct tm local;
  if (localtime_r(&moment, &local) == nullptr) return false;
  offset = local.tm_gmtoff;
  return true;
}

}  // namespace

bool DecodeDateTime(double value, TDateTimeFields& f) {
  static const double Limit = static_cast<double>(DaysFromCivil(MaxYear + 1, 1, 1) - EpochDays);
  if (!(value >= 0) || !(value < Limit)) return false;
  const int64_t totalMs = std::llround(value * MillisecondsPerDay);
  const int64_t days = totalMs / MillisecondsPerDay;
  int64_t msOfDay = totalMs % MillisecondsPerDay;
  CivilFromDays(days + EpochDays, f.Year, f.Month, f.Day);
  if (f.Year > MaxYear) return false;  // the last millisecond rounded up past the end
  f.Millisecond = static_cast<int>(msOfDay % 1000);
  msOfDay /= 1000;
  f.Second = static_cast<int>(msOfDay % 60);
  f.Minute = static_cast<int>(msOfDay / 60 % 60);
  f.Hour = static_cast<int>(msOfDay / 3600);
  f.DayOfWeek = static_cast<int>((days + 6) % 7);  // day 0 was a Saturday
  f.DayOfYear = static_cast<int>(days + EpochDays - DaysFromCivil(f.Year, 1, 1));
  return true;
}

double FileTimeToDateTime(uint64_t fileTime) {
  constexpr uint64_t IntervalsPerSecond = 10000000;
  constexpr int64_t SecondsFrom1601To1970 = 11644473600;
  constexpr int64_t SecondsPerDay = 86400;
  // Windows rejects file times with the top bit set; so do we.
  if (fileTime >= (uint64_t{1} << 63)) return 0;
  const time_t unixSeconds =
      static_cast<time_t>(static_cast<int64_t>(fileTime / IntervalsPerSecond) - SecondsFrom1601To1970);
  long offset = 0;
  if (!LocalOffset(unixSeconds, offset)) return 0;
  const int64_t localSeconds = unixSeconds + offset;
  const int64_t days = FloorDivide(localSeconds, SecondsPerDay) + DaysFromCivil(1970, 1, 1) - EpochDays;
  static const int64_t FirstDay = DaysFromCivil(1, 1, 1) - EpochDays;
  static const int64_t EndDay = DaysFromCivil(MaxYear + 1, 1, 1) - EpochDays;
  if (days < FirstDay || days >= EndDay) return 0;
  const int64_t msOfDay = (localSeconds - FloorDivide(localSeconds, SecondsPerDay) * SecondsPerDay) * 1000 +
                          static_cast<int64_t>(fileTime % IntervalsPerSecond / 10000);
  const double date = static_cast<double>(days);
  const double time = static_cast<double>(msOfDay) / MillisecondsPerDay;
  return date >= 0 ? date + time : date - time;
}

}  // namespace tavikon
