#include "pages/DecodeUrl.h"

#include <gtest/gtest.h>

namespace tavikon {
namespace {

TEST(DecodeUrl, ResolvesEscapesAndDropsMalformedOnes) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"prv://C:\\a%20b.flv/END/", "prv://C:\\a b.flv/END/"},
           {"/home/u/a+b.flv", "/home/u/a b.flv"},
           {"sad:///x.flv+/END/", "sad:///x.flv /END/"},
           {"a+b%2Bc", "a b+c"},                  // an escaped "+" stays
           {"%u4E2D", "\xD6\xD0"},                // one Chinese character in GB18030
           {"%u4e2d", "\xD6\xD0"},
           {"%D6%D0", "\xD6\xD0"},                // its two GB18030 bytes escaped one by one
           {"%4e%ff", "N\xFF"},
           {"a%zzb", "ab"},                       // not hex: the escape vanishes whole
           {"a%4zb", "ab"},
           {"a%", "a"},                           // "%" at the very end
           {"a%4", "a\x04"},                      // one digit at the very end
           {"a%00b", "ab"},                       // never a NUL
           {"a%u0000b", "ab"},
           {"%U0041", "041"},                     // only a lower-case "u" starts the wide form
           {"%u41", "A"},                         // fewer than four digits at the very end
           {"x%uZZZZy", "xy"},
           {"x%u", "x"},
           {"%u0E01", "\x81\x32\xCE\x39"},        // a character GBK lacks: its four bytes
           {"%FF%u0041", "?A"},                   // the text so far goes through UTF-16 as well
           {"%D6%D0%u0041%D6", "\xD6\xD0" "A\xD6"},  // ... up to the step; what follows stays bytes
           {"%D6%u0041%D0%u0042", "?A?B"},        // half a character before a step
           {"%u00F6%uD83D%uDE00", "\x81\x30\x8B\x32??"},  // each half of a surrogate pair alone
           {"", ""},
       }) {
    EXPECT_EQ(DecodeUrl(c.text), c.decoded) << c.text;
  }
}

}  // namespace
}  // namespace tavikon
