/*
 * Converts between Unix time, FILETIME and packed DOS values, going through whole seconds since
 * 1970 and, for calendar dates, a day count. The two civil-date helpers are inverses of each other
 * and count years from March, which puts the leap day at the end of a year.
 */
#include "FileTime.h"

#include <ctime>

namespace tavikon::urlcache {

namespace {

constexpr uint64_t TicksPerSecond = 10'000'000;
constexpr int64_t SecondsFrom1601To1970 = 11'644'473'600;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Eras are 400 years of 146097 days. 1970-01-01 becomes year 1969, era 4, yoe 369, doy 306 and
  // doe 135080, so 584388 + 135080 - 719468 = 0.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  unsigned yoe = unsigned(y - era * 400);
  unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = unsigned(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = int64_t(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

}  // namespace

uint64_t FileTimeFromUnix(int64_t seconds, long nanoseconds) {
  return uint64_t(seconds + SecondsFrom1601To1970) * TicksPerSecond + uint64_t(nanoseconds / 100);
}

uint64_t NowFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return FileTimeFromUnix(now.tv_sec, now.tv_nsec);
}

uint32_t DosFromFileTime(uint64_t fileTime) {
  if (fileTime == 0) return 0;
  int64_t seconds = int64_t(fileTime / TicksPerSecond) - SecondsFrom1601To1970;
  // Rounds down before 1970 too: second -1 gives day -1 with rest 86399, where plain division
  // would give day 0 and a negative rest.
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days, year, month, day);
  if (year < 1980 || year > 2107) return 0;
  uint32_t date = uint32_t(((year - 1980) << 9) | (month << 5) | day);
  // Seconds are stored halved, so an odd second loses one.
  uint32_t time = uint32_t(((rest / 3600) << 11) | ((rest / 60 % 60) << 5) | (rest % 60 / 2));
  return date | (time << 16);
}

uint64_t FileTimeFromDos(uint32_t dos) {
  if (dos == 0) return 0;
  uint32_t date = dos & 0xFFFF, time = dos >> 16;
  unsigned day = date & 31, month = (date >> 5) & 15;
  int64_t year = 1980 + (date >> 9);
  unsigned second = (time & 31) * 2, minute = (time >> 5) & 63, hour = time >> 11;
  // The bit fields can hold more than a clock shows: a seconds field of 30 would mean 60, and is
  // rejected.
  if (day == 0 || month == 0 || month > 12 || hour > 23 || minute > 59 || second > 59) return 0;
  int64_t seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return FileTimeFromUnix(seconds, 0);
}

}  // namespace tavikon::urlcache
