/*
 * Two tables of addresses fix what IsWebAddress and IsFileAddress accept, one row for an address
 * and its expected answer. A failing row does not stop the loop, and its address goes into the
 * message because the reported source line is the same for all rows.
 */
#include "platform/WebAddress.h"

#include <gtest/gtest.h>

namespace tavikon {
namespace {

// The scheme's case does not matter and the path may hold characters outside ASCII, but a space or
// line feed is refused. A host must follow the two slashes: going straight to a path or query
// fails.
TEST(WebAddress, OnlyHttpAndHttpsAddressesWithAHostPass) {
  struct Case { std::string address; bool web; };
  for (const Case& c : std::initializer_list<Case>{
           {"http://127.0.0.1:8080/page.html", true},
           {"https://video.example/视频?a=1&b=%20#t", true},
           {"HTTPS://Example.COM", true},
           {"", false},
           {"example.com/page.html", false},
           {"http:/example.com", false},
           {"http://", false},
           {"http:///etc/passwd", false},
           {"https://?q", false},
           {"file:///etc/passwd", false},
           {"/home/u/Check.htm", false},
           {"about:<html></html>", false},
           {"javascript:alert(1)", false},
           {"prv:///tmp/a.flv/END/", false},
           {"dal://x/END/", false},
           {" http://example.com", false},
           {"%68ttp://example.com", false},
           {"http://exa mple.com", false},
           {"http://example.com/\n", false},
           {"ftp://example.com/", false},
       }) {
    EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
  }
}

// Three slashes leave the host empty; a row that names a host is refused, and so is the bare root.
TEST(WebAddress, OnlyFileAddressesOfAnAbsolutePathAreFileAddresses) {
  struct Case { std::string address; bool file; };
  for (const Case& c : std::initializer_list<Case>{
           {"file:///home/u/论坛.htm", true},
           {"FILE:///tmp/start.htm#top", true},
           {"file:///", false},
           {"file://host/share/page.htm", false},
           {"file:/home/u/page.htm", false},
           {"/home/u/page.htm", false},
           {"file:///home/u/my page.htm", false},
           {"file:///home/u/page.htm\r", false},
           {"http://example.com/", false},
       }) {
    EXPECT_EQ(IsFileAddress(c.address), c.file) << c.address;
  }
}

}  // namespace
}  // namespace tavikon
