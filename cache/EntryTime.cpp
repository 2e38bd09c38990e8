/*
 * Turns a date-time into display text: the value is decoded into calendar fields, strftime lays
 * them out in the locale's formats, and the result is converted to GB18030 if it holds a non-ASCII
 * byte.
 */
#include "cache/EntryTime.h"

#include <langinfo.h>

#include <cstdlib>
#include <ctime>

#include "cache/DateTime.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

std::string Format(const char* format, const struct tm& fields) {
  char buffer[256];
  // A result too long for the buffer gives length 0, hence an empty string.
  const size_t length = strftime(buffer, sizeof buffer, format, &fields);
  return std::string(buffer, length);
}

// strftime writes in the locale's character set (UTF-8 in a Chinese desktop
// locale); the page wants GB18030. Plain ASCII, the usual case, needs nothing.
std::string LocaleTextToGb18030(const std::string& text) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return text;
  // Each character takes at least one byte, so one wide character per byte is room enough.
  std::wstring wide(text.size(), L'\0');
  const size_t length = mbstowcs(wide.data(), text.c_str(), wide.size());
  // Bytes that are invalid in the locale's character set are taken as UTF-8.
  if (length == static_cast<size_t>(-1)) return Utf8ToGb18030(text);
  std::u16string utf16;
  for (size_t i = 0; i < length; ++i) {
    char32_t c = static_cast<char32_t>(wide[i]);
    if (c >= 0x10000) {
      // Split into a surrogate pair: U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
      c -= 0x10000;
      utf16 += static_cast<char16_t>(0xD800 + (c >> 10));
      utf16 += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      utf16 += static_cast<char16_t>(c);
    }
  }
  return Utf16ToGb18030(utf16);
}

}  // namespace

std::string FormatEntryTime(double value) {
  TDateTimeFields fields;
  if (!DecodeDateTime(value, fields)) return std::string();
  struct tm tmFields = {};
  tmFields.tm_year = fields.Year - 1900;
  tmFields.tm_mon = fields.Month - 1;
  tmFields.tm_mday = fields.Day;
  tmFields.tm_hour = fields.Hour;
  tmFields.tm_min = fields.Minute;
  tmFields.tm_sec = fields.Second;
  tmFields.tm_wday = fields.DayOfWeek;
  tmFields.tm_yday = fields.DayOfYear;
  tmFields.tm_isdst = -1;
  std::string text = Format(nl_langinfo(D_FMT), tmFields);
  // Milliseconds do not count: half a second past midnight still shows the date alone.
  if (fields.Hour != 0 || fields.Minute != 0 || fields.Second != 0)
    text += " " + Format(nl_langinfo(T_FMT), tmFields);
  return LocaleTextToGb18030(text);
}

}  // namespace tavikon
