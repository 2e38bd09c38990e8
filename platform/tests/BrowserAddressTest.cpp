/*
 * Runs tables of inputs through four free functions that deal with the addresses a browser window
 * meets. ResolveAddress sorts an address into inline HTML or a URI, FilePathToUri escapes a local
 * path, HandlerUrlFromUri undoes part of such escaping, and LinkOrigin weighs an escaped page URI
 * against a plain folder path. The tests share no state, and each row streams its input into the
 * failure message, so a failing row names itself.
 */
#include "platform/BrowserAddress.h"

#include <gtest/gtest.h>

namespace tavikon {
namespace {

// The about: prefix is matched in either case and cut off, and the rest is the HTML. A path that
// starts with a slash becomes a file URI with its space as %20, but an address that already has a
// scheme passes unchanged, raw space included.
TEST(BrowserAddress, ResolvesEachKindOfAddress) {
  struct Case { std::string address; TAddressKind kind; std::string text; };
  for (const Case& c : std::initializer_list<Case>{
           {"about:<html> <body bgcolor=\"Black\"> </body> </html>", TAddressKind::Html,
            "<html> <body bgcolor=\"Black\"> </body> </html>"},
           {"ABOUT:<p>x</p>", TAddressKind::Html, "<p>x</p>"},
           {"/opt/my tools/Check.htm", TAddressKind::Uri, "file:///opt/my%20tools/Check.htm"},
           {"/opt/t/View.htm#Now", TAddressKind::Uri, "file:///opt/t/View.htm#Now"},
           {"https://forum.example/a b?q=1", TAddressKind::Uri, "https://forum.example/a b?q=1"},
       }) {
    TBrowserTarget target = ResolveAddress(c.address);
    EXPECT_EQ(target.Kind, c.kind) << c.address;
    EXPECT_EQ(target.Text, c.text) << c.address;
  }
}

// Every UTF-8 byte beyond ASCII gets an escape of its own, so 视 becomes %E8%A7%86. A percent sign
// has to become %25, or the URI for /tmp/100%/ would seem to hold an escape that is not there.
TEST(BrowserAddress, EscapesLocalPathsIntoFileUris) {
  struct Case { std::string path; std::string uri; };
  for (const Case& c : std::initializer_list<Case>{
           {"/tmp/a b/Check.htm", "file:///tmp/a%20b/Check.htm"},
           {"/tmp/视频/Check.htm", "file:///tmp/%E8%A7%86%E9%A2%91/Check.htm"},
           {"/tmp/100%/Check.htm", "file:///tmp/100%25/Check.htm"},
           {"/tmp/a?b&c/Check.htm", "file:///tmp/a%3Fb%26c/Check.htm"},
           // A "#" in a folder or file name is part of the path; "#Now" at the end is the fragment.
           {"/tmp/c#1/Copying.htm#Now", "file:///tmp/c%231/Copying.htm#Now"},
           {"/tmp/c#1/Check.htm", "file:///tmp/c%231/Check.htm"},
           {"/tmp/clip#2.htm", "file:///tmp/clip%232.htm"},
       }) {
    EXPECT_EQ(FilePathToUri(c.path), c.uri) << c.path;
  }
}

// Only escapes that spell a whole character beyond ASCII are decoded, with hex digits in either
// case: %e4%b8%ad becomes 中. ASCII ones stay, since a decoded %26 would add a separator to the
// query. The rows left alone include an overlong form (%C0%AF), a surrogate (%ED%A0%80) and a lone
// percent sign at the very end.
TEST(BrowserAddress, HandlerSeesNonAsciiCharactersAndKeepsOtherEscapes) {
  struct Case { std::string uri; std::string url; };
  for (const Case& c : std::initializer_list<Case>{
           {"prv:///tmp/%E8%A7%86%E9%A2%91.flv/END/", "prv:///tmp/视频.flv/END/"},
           {"sav:///tmp/a%20b/%25%3C.flv/END/", "sav:///tmp/a%20b/%25%3C.flv/END/"},
           {"del://http://x/%e4%b8%ad?a=%26/END/", "del://http://x/中?a=%26/END/"},
           {"file:///t/%F0%9F%98%80", "file:///t/\xF0\x9F\x98\x80"},
           // Escapes that spell no whole UTF-8 character stay as they are.
           {"prv://%E8%A7/END/", "prv://%E8%A7/END/"},
           {"prv://%C0%AF%ED%A0%80%D6%D0", "prv://%C0%AF%ED%A0%80%D6%D0"},
           {"prv://%E8%A7%", "prv://%E8%A7%"},
       }) {
    EXPECT_EQ(HandlerUrlFromUri(c.uri), c.url) << c.uri;
  }
}

// The folder is plain UTF-8 with a closing slash while the page URI is escaped, so the two must be
// brought to one form before they are compared. A fragment does not matter, but a host does, and a
// path with ".." is refused even where it leads back to the same folder.
TEST(BrowserAddress, OnlyThePageFilesOfTheProgramFolderAreOwnPages) {
  const std::string folder = "/opt/my tools/视频/";
  struct Case { std::string pageUri; TNavigationOrigin origin; };
  for (const Case& c : std::initializer_list<Case>{
           {"file:///opt/my%20tools/%E8%A7%86%E9%A2%91/Check.htm", TNavigationOrigin::OwnPage},
           {"file:///opt/my%20tools/%E8%A7%86%E9%A2%91/View.htm#Now", TNavigationOrigin::OwnPage},
           {"file:///opt/my%20tools/%E8%A7%86%E9%A2%91/Copying.htm#Now", TNavigationOrigin::OwnPage},
           // The start page lies beside them, but its links are a web page's.
           {"file:///opt/my%20tools/%E8%A7%86%E9%A2%91/Start.htm", TNavigationOrigin::OtherPage},
           {"file:///opt/my%20tools/%E8%A7%86%E9%A2%91/page.html", TNavigationOrigin::OtherPage},
           {"file:///opt/my%20tools/%E8%A7%86%E9%A2%91/sub/Check.htm", TNavigationOrigin::OtherPage},
           {"file:///opt/my%20tools/%E8%A7%86%E9%A2%91/../%E8%A7%86%E9%A2%91/Check.htm", TNavigationOrigin::OtherPage},
           {"file:///opt/my%20tools/%E8%A7%86%E9%A2%91/..", TNavigationOrigin::OtherPage},
           {"file:///opt/my%20tools/", TNavigationOrigin::OtherPage},
           {"file://evil.example/opt/my%20tools/%E8%A7%86%E9%A2%91/Check.htm", TNavigationOrigin::OtherPage},
           {"http://localhost/opt/my%20tools/%E8%A7%86%E9%A2%91/Check.htm", TNavigationOrigin::OtherPage},
           {"about:blank", TNavigationOrigin::OtherPage},
           {"", TNavigationOrigin::OtherPage},
       }) {
    EXPECT_EQ(LinkOrigin(c.pageUri, folder), c.origin) << c.pageUri;
  }
}

}  // namespace
}  // namespace tavikon
