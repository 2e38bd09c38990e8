#include "ui/logic/ForumAddress.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tavikon {
namespace {

TEST(ForumAddress, OnlyTheEnvironmentNamesAForum) {
  struct Case {
    const char* variable;  // nullptr: unset
    std::string address;
  };
  for (const Case& c : std::initializer_list<Case>{
           {nullptr, ""},
           {"", ""},
           {"http://127.0.0.1:8123/forum", "http://127.0.0.1:8123/forum"},
       }) {
    if (c.variable) setenv("TAVIKON_FORUM_URL", c.variable, 1);
    else unsetenv("TAVIKON_FORUM_URL");
    EXPECT_EQ(ForumAddress(), c.address) << (c.variable ? c.variable : "(unset)");
  }
  unsetenv("TAVIKON_FORUM_URL");
}

}  // namespace
}  // namespace tavikon
