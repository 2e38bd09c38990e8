#include "cache/DateTime.h"

#include <cmath>
#include <ctime>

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

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Day 0 of the date-time scale.
const int64_t EpochDays = DaysFromCivil(1899, 12, 30);

}  // namespace

bool EncodeDateTime(const TDateTimeFields& f, double& value) {
  if (f.Year < 1 || f.Year > MaxYear || f.Month < 1 || f.Month > 12 || f.Day < 1 ||
      f.Day > DaysInMonth(f.Year, f.Month) || f.Hour < 0 || f.Hour > 23 || f.Minute < 0 ||
      f.Minute > 59 || f.Second < 0 || f.Second > 59 || f.Millisecond < 0 || f.Millisecond > 999)
    return false;
  const double date = static_cast<double>(DaysFromCivil(f.Year, f.Month, f.Day) - EpochDays);
  const int64_t msOfDay = ((f.Hour * 60 + f.Minute) * 60 + f.Second) * int64_t{1000} + f.Millisecond;
  const double time = static_cast<double>(msOfDay) / MillisecondsPerDay;
  value = date >= 0 ? date + time : date - time;
  return true;
}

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
  // Windows rejects file times with the top bit set; so do we.
  if (fileTime >= (uint64_t{1} << 63)) return 0;
  const time_t unixSeconds =
      static_cast<time_t>(static_cast<int64_t>(fileTime / IntervalsPerSecond) - SecondsFrom1601To1970);
  struct tm local;
  if (localtime_r(&unixSeconds, &local) == nullptr) return 0;
  TDateTimeFields fields;
  fields.Year = local.tm_year + 1900;
  fields.Month = local.tm_mon + 1;
  fields.Day = local.tm_mday;
  fields.Hour = local.tm_hour;
  fields.Minute = local.tm_min;
  fields.Second = local.tm_sec;
  fields.Millisecond = static_cast<int>(fileTime % IntervalsPerSecond / 10000);
  double value = 0;
  return EncodeDateTime(fields, value) ? value : 0;
}

}  // namespace tavikon
