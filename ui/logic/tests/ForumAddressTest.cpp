/*
 * Checks which configured forum addresses ChooseForumAddress accepts, and what it writes to the
 * warning stream. An accepted address comes back unchanged and without a warning, a rejected one
 * gives the default and a warning, and an unset or empty one gives the default in silence.
 */
#include "ui/logic/ForumAddress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tavikon {
namespace {

// The scheme may be in capitals, and port, query and fragment are kept as written. A web address
// needs both slashes and something after them, and a leading space or an embedded line break
// rejects the whole value.
TEST(ForumAddress, OnlyWebAndFileAddressesOverrideTheDefault) {
  struct Case {
    const char* configured;  // nullptr: unset
    bool taken;              // else the default, and one line of warning
  };
  for (const Case& c : std::initializer_list<Case>{
           {"http://127.0.0.1:8123/forum", true},
           {"HTTPS://forum.example/a?b=1#c", true},
           {"file:///home/user/forum.htm", true},
           // Command links would run as the forum page: "bbs://" opens the
           // forum again and again, "dal://" deletes entries.
           {"bbs://forum/END/", false},
           {"dal:///END/", false},
           {"javascript:alert(1)", false},
           {"about:<p>forum</p>", false},
           {"ftp://files.example/", false},
           {"/home/user/forum.htm", false},
           {"http:forum.example", false},
           {"http://", false},
           {" http://forum.example/", false},
           {"http://forum.example/\nbbs://x", false},
       }) {
    std::ostringstream warnings;
    const std::string chosen = ChooseForumAddress(c.configured, warnings);
    EXPECT_EQ(chosen, c.taken ? std::string(c.configured) : DefaultForumAddress()) << c.configured;
    const std::string text = warnings.str();
    if (c.taken) {
      EXPECT_EQ(text, "") << c.configured;
    } else {
      // The first line break must also be the last character, which makes the warning exactly one
      // line. Emptiness is tested first because for an empty text find gives npos and size() - 1
      // wraps round to the same value.
      EXPECT_TRUE(!text.empty() && text.find('\n') == text.size() - 1) << c.configured << ": " << text;
      EXPECT_NE(text.find("TAVIKON_FORUM_URL"), std::string::npos) << text;
    }
  }
}

TEST(ForumAddress, WithoutAValueTheDefaultIsUsedSilently) {
  // The cast gives both list elements the type const char*; a bare nullptr beside "" would leave
  // the list's type undeducible.
  for (const char* configured : {static_cast<const char*>(nullptr), ""}) {
    std::ostringstream warnings;
    EXPECT_EQ(ChooseForumAddress(configured, warnings), DefaultForumAddress());
    EXPECT_EQ(warnings.str(), "");
  }
}

}  // namespace
}  // namespace tavikon
