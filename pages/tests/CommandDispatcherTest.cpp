/*
 * Checks which addresses the dispatcher turns into commands, with what argument, and when it
 * cancels the navigation. The fixture wires one dispatcher to a recording target and to a window
 * and browser with fixed figures. A test sends an address through Navigate, then compares the
 * returned cancel flag and the target's Calls, which loops that expect calls clear before each
 * case.
 */
#include "pages/CommandDispatcher.h"

#include <gtest/gtest.h>

#include <vector>

#include "RecordingCommandTarget.h"
#include "platform/Error.h"

namespace tavikon {
namespace {

class TFixedWindow : public IWindowPosition {
 public:
  int Left() const override { return 100; }
  int Top() const override { return 50; }
};

class TFakeBrowser : public IBrowser {
 public:
  void Navigate(const std::string&) override {}
  void GoBack() override {}
  int Height() const override { return 301; }
};

class CommandDispatcherTest : public testing::Test {
 protected:
  // Runs one navigation; returns the cancel flag it left.
  bool Navigate(const std::string& urlUtf8, TNavigationOrigin origin = TNavigationOrigin::OwnPage) {
    // Starts false, so a true result comes from the dispatcher.
    bool cancel = false;
    Dispatcher.WeberBeforeNavigate2(urlUtf8, origin, cancel);
    return cancel;
  }

  TRecordingCommandTarget Target;
  TFixedWindow Window;
  TFakeBrowser Browser;
  // Initialised from the three members above, so it has to stay declared after them.
  TCommandDispatcher Dispatcher{Target, Window, Browser};
};

// The end marker counts only where it stands unescaped, so "x%2FEND/y/END/" yields "x/END/y".
// Trailing blanks follow the same rule: the "+" in "x.flv+/END/" disappears, whereas "%09%20"
// survives as a tab and a blank.
TEST_F(CommandDispatcherTest, RunsEachSchemeWithItsDecodedArgumentAndCancels) {
  struct Case {
    std::string url;
    std::string call;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"prv:///home/u/a%20b.flv/END/", "ShowPreview(/home/u/a b.flv)"},
           {"PRV:///x.flv/END/", "ShowPreview(/x.flv)"},
           {"Prv:///x.flv/END/", "ShowPreview(/x.flv)"},
           {" \t\x01prv:///x.flv/END/\r\n", "ShowPreview(/x.flv)"},
           {"pr%76:///x.flv/END/", "ShowPreview(/x.flv)"},
           {"prv:///v/a+b.flv/END/", "ShowPreview(/v/a b.flv)"},
           {"prv:///v/中文.flv/END/", "ShowPreview(/v/\xD6\xD0\xCE\xC4.flv)"},  // GB18030, as the page has it
           {"prv:///v/%D6%D0.flv/END/", "ShowPreview(/v/\xD6\xD0.flv)"},
           {"prv:///v/x.flv", "ShowPreview(/v/x.flv)"},                          // no end marker
           {"sav:///v/x.flv/END/", "Save(/v/x.flv)"},
           {"sad:///v/x.flv+/END/", "SaveAndDelete(/v/x.flv)"},                  // no trailing blank
           {"del://http://a.example/v.flv?id=1/END/", "Delete(http://a.example/v.flv?id=1)"},
           {"del://http://a.example/x/END/y/END/", "Delete(http://a.example/x)"},  // cut at the first marker
           {"del://http://a.example/x%2FEND/y/END/", "Delete(http://a.example/x/END/y)"},  // ... not an escaped one
           {"prv:///x.flv%09%20/END/", "ShowPreview(/x.flv\t )"},                 // escaped blanks stay
           {"dal://", "DeleteAll()"},
           {"dal://whatever/END/", "DeleteAll()"},
           {"ref://", "RefreshList()"},
           {"REF://", "RefreshList()"},
           {"fit://", "PopupMenuAt(300,351)"},
           {"bbs://", "OpenForum()"},
           {"stp://7/END/", "StopFollow(7)"},
           {"STP://18446744073709551615/END/", "StopFollow(18446744073709551615)"},
           {"stp://x/END/", "StopFollow(x)"},  // the target decides what names a follow
       }) {
    Target.Calls.clear();
    EXPECT_TRUE(Navigate(c.url)) << c.url;
    // Comparing the whole list also catches a second call.
    EXPECT_EQ(Target.Calls, std::vector<std::string>{c.call}) << c.url;
  }
}

// Among these are near misses: "prv:/" lacks the second slash, "xprv" and "p rv" are not the
// scheme, and "%zz%" holds malformed escapes.
TEST_F(CommandDispatcherTest, LeavesOtherAddressesToTheBrowser) {
  for (const std::string url : {
           "http://forum.example/thread?id=5",
           "https://a.example/get_video?v=1&t=x",
           "about:<html> <body bgcolor=\"Black\"> </body> </html>",
           "/home/u/tavikon/Check.htm",
           "/home/u/tavikon/View.htm#Now",
           "file:///home/u/a%20b.flv",
           "prv:/",
           "xprv://x/END/",
           "p rv://x/END/",
           "%zz%",
           "",
       }) {
    EXPECT_FALSE(Navigate(url)) << url;
    EXPECT_TRUE(Target.Calls.empty()) << url;
  }
}

TEST_F(CommandDispatcherTest, CarriesOutCommandLinksOnlyFromTheProgramAndItsOwnPages) {
  struct Case {
    TNavigationOrigin origin;
    bool runs;
  };
  for (const Case& c : std::initializer_list<Case>{
           {TNavigationOrigin::System, true},
           {TNavigationOrigin::OwnPage, true},
           {TNavigationOrigin::OtherPage, false},
       }) {
    for (const std::string url :
         {"del://http://a.example/v.flv/END/", "dal://", "sad:///v/x.flv+/END/", "stp://7/END/"}) {
      Target.Calls.clear();
      // The navigation is cancelled for all three origins; from OtherPage the link neither runs
      // nor opens.
      EXPECT_TRUE(Navigate(url, c.origin)) << url;
      EXPECT_EQ(Target.Calls.size(), c.runs ? 1u : 0u) << url;
    }
  }
}

TEST_F(CommandDispatcherTest, AnErrorInACommandPropagatesAndDoesNotCancel) {
  Target.FailRefresh = true;
  bool cancel = false;
  // Called directly, since the Navigate helper could not return the flag past the exception. A
  // command that throws must leave the flag false.
  EXPECT_THROW(Dispatcher.WeberBeforeNavigate2("ref://", TNavigationOrigin::OwnPage, cancel), TError);
  EXPECT_FALSE(cancel);
}

}  // namespace
}  // namespace tavikon
