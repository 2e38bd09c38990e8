// What one request of a follow may do: tables of hostile addresses and
// redirects, of same-site and cross-site pairs, and of the Referer sent.

#include <gtest/gtest.h>

#include "follow/RequestPolicy.h"

namespace tavikon::follow {
namespace {

using V = ERequestVerdict;

TEST(RequestPolicyTest, AddressesParsersReadDifferentlyAreRefused) {
  struct TCase {
    const char* Url;
    V Verdict;
  } cases[] = {
      // A browser reads the host as victim.example, libsoup as attacker.example.
      {"http://victim.example\\@attacker.example/x.ts", V::Backslash},
      {"https://victim.example\\@attacker.example/x.ts", V::Backslash},
      {"http://attacker.example\\victim.example/x.ts", V::Backslash},
      {"http://victim.example/a\\b.ts", V::Backslash},
      {"http://victim.example%5C@attacker.example/x.ts", V::UserInfo},
      {"http://victim.example@attacker.example/x.ts", V::UserInfo},
      {"http://user:password@attacker.example/x.ts", V::UserInfo},
      {"http://@attacker.example/x.ts", V::UserInfo},
      {"http://victim.example%40attacker.example/x.ts", V::BadHost},
      {"http://attacker.example%2F.victim.example/x.ts", V::BadHost},
      {"http://victim.example%5Cattacker.example/x.ts", V::BadHost},
      {"http://vic\ttim.example/x.ts", V::Whitespace},
      {"http://victim.example/x\r\n.ts", V::Whitespace},
      {"http://victim.example/x.ts\n", V::Whitespace},
      {"http://victim.example/a b.ts", V::Whitespace},
      // A browser reads a host that ends in a number as an IPv4 address.
      {"http://0x7f.1/x.ts", V::BadHost},
      {"http://127.1/x.ts", V::BadHost},
      {"http://2130706433/x.ts", V::BadHost},
      {"http:/victim.example/x.ts", V::Malformed},
      {"https:victim.example/x.ts", V::Malformed},
      {"http://", V::Malformed},
      {"http://:80/x.ts", V::Malformed},
      {"", V::Malformed},
      {"ftp://victim.example/x.ts", V::NotWeb},
      {"file:///etc/passwd", V::NotWeb},
      {"javascript:alert(1)", V::NotWeb},
  };
  for (const TCase& test : cases) {
    TParsedUrl parsed = ParseRequestUrl(test.Url);
    EXPECT_EQ(parsed.Verdict, test.Verdict) << test.Url;
    EXPECT_EQ(parsed.Url, "") << test.Url;
    EXPECT_NE(VerdictWhy(test.Verdict), "");
  }
}

TEST(RequestPolicyTest, AnAddressIsWrittenBackAsItWillBeFetched) {
  struct TCase {
    const char* Url;
    const char* Written;
    const char* Host;
    int Port;
    const char* Site;
  } cases[] = {
      {"HTTP://Video.Example.COM:80/a/%5C/b.ts?sig=%40x#t=3", "http://video.example.com/a/%5C/b.ts?sig=%40x",
       "video.example.com", 80, "example.com"},
      {"https://cdn.example.co.uk:8443/x.ts", "https://cdn.example.co.uk:8443/x.ts", "cdn.example.co.uk", 8443,
       "example.co.uk"},
      {"https://media.example.com", "https://media.example.com/", "media.example.com", 443, "example.com"},
      {"http://127.0.0.1:8000/x.ts", "http://127.0.0.1:8000/x.ts", "127.0.0.1", 8000, "127.0.0.1"},
      {"http://[::1]:8080/x.ts", "http://[::1]:8080/x.ts", "::1", 8080, "::1"},
      {"http://localhost/x.ts", "http://localhost/x.ts", "localhost", 80, "localhost"},
      {"http://co.uk/x.ts", "http://co.uk/x.ts", "co.uk", 80, "co.uk"},
  };
  for (const TCase& test : cases) {
    TParsedUrl parsed = ParseRequestUrl(test.Url);
    ASSERT_EQ(parsed.Verdict, V::Allowed) << test.Url;
    EXPECT_EQ(parsed.Url, test.Written);
    EXPECT_EQ(parsed.Host, test.Host);
    EXPECT_EQ(parsed.Port, test.Port);
    EXPECT_EQ(parsed.Site, test.Site);
    // What is written back reads the same again.
    EXPECT_EQ(ParseRequestUrl(parsed.Url).Url, parsed.Url);
  }
}

TEST(RequestPolicyTest, EachRedirectIsJudgedAgain) {
  const std::string from = "http://site.example/hls/a.ts";
  struct TCase {
    const char* Location;
    V Verdict;
    const char* Url;
  } cases[] = {
      {"http://site.example\\@attacker.example/x.ts", V::Backslash, ""},
      {"\\\\attacker.example\\x.ts", V::Backslash, ""},
      {"/\\attacker.example/x.ts", V::Backslash, ""},
      {"//site.example@attacker.example/x.ts", V::UserInfo, ""},
      {"http://site.example%40attacker.example/x.ts", V::BadHost, ""},
      {"/x.ts\r\nSet-Cookie: a=b", V::Whitespace, ""},
      {"file:///etc/passwd", V::NotWeb, ""},
      {"../b.ts", V::Allowed, "http://site.example/b.ts"},
      {"//cdn.example/x.ts#f", V::Allowed, "http://cdn.example/x.ts"},
      {"https://site.example/x.ts", V::Allowed, "https://site.example/x.ts"},
  };
  for (const TCase& test : cases) {
    TParsedUrl parsed = ParseRedirect(from, test.Location);
    EXPECT_EQ(parsed.Verdict, test.Verdict) << test.Location;
    EXPECT_EQ(parsed.Url, test.Url) << test.Location;
  }
  // A redirect from an https page's request to http is mixed content.
  EXPECT_EQ(DecideRequest(ParseRedirect("https://site.example/a.ts", "http://site.example/b.ts"),
                          {"https://site.example/watch", ""})
                .Verdict,
            V::MixedContent);
}

TEST(RequestPolicyTest, CookiesGoOnlyToThePagesOwnSite) {
  struct TCase {
    const char* Page;
    const char* Site;  // the top page, when another than the page
    const char* Request;
    V Verdict;
    bool Cookies;
  } cases[] = {
      {"http://www.example.com/watch", "", "http://video.example.com/x.ts", V::Allowed, true},
      {"http://example.com/watch", "", "http://cdn.example.com:8080/x.ts", V::Allowed, true},
      {"http://www.example.com/watch", "", "https://media.example.com/x.ts", V::Allowed, true},
      {"http://a.example.co.uk/watch", "", "http://b.example.co.uk/x.ts", V::Allowed, true},
      {"http://a.example.co.uk/watch", "", "http://b.other.co.uk/x.ts", V::Allowed, false},
      {"http://example.co.uk/watch", "", "http://co.uk/x.ts", V::Allowed, false},
      {"http://example.com/watch", "", "http://example.net/x.ts", V::Allowed, false},
      {"http://example.com/watch", "", "http://example.com.attacker.example/x.ts", V::Allowed, false},
      {"http://127.0.0.1:8000/watch", "", "http://127.0.0.1:9000/x.ts", V::Allowed, true},
      {"http://127.0.0.1/watch", "", "http://127.0.0.2/x.ts", V::Allowed, false},
      {"http://localhost/watch", "", "http://localhost:8080/x.ts", V::Allowed, true},
      {"http://localhost/watch", "", "http://127.0.0.1/x.ts", V::Allowed, false},
      {"http://user@www.example.com/watch", "", "http://video.example.com/x.ts", V::Allowed, true},
      // A frame's requests go with the cookies of the top page's site.
      {"http://player.other.example/embed", "http://www.example.com/watch", "http://video.example.com/x.ts",
       V::Allowed, true},
      {"http://player.other.example/embed", "http://www.example.com/watch", "http://player.other.example/x.ts",
       V::Allowed, false},
      {"", "", "http://video.example.com/x.ts", V::Allowed, false},
      {"https://www.example.com/watch", "", "http://www.example.com/x.ts", V::MixedContent, false},
      {"https://www.example.com/watch", "", "https://www.example.com/x.ts", V::Allowed, true},
      {"http://www.example.com/watch", "", "http://www.example.com\\@attacker.example/x.ts", V::Backslash, false},
  };
  for (const TCase& test : cases) {
    TRequestDecision decision = DecideRequest(test.Request, {test.Page, test.Site});
    EXPECT_EQ(decision.Verdict, test.Verdict) << test.Page << " -> " << test.Request;
    EXPECT_EQ(decision.Cookies, test.Cookies) << test.Page << " -> " << test.Request;
    if (test.Verdict != V::Allowed) {
      EXPECT_EQ(decision.Url, "");
    }
  }
}

TEST(RequestPolicyTest, TheRefererIsWhatStrictOriginWhenCrossOriginSends) {
  const std::string longPage = "http://site.example/watch?" + std::string(5000, 'q');
  struct TCase {
    std::string Page;
    const char* Request;
    const char* Referer;
  } cases[] = {
      {"http://site.example/watch?v=1#t=30", "http://site.example/hls/x.ts", "http://site.example/watch?v=1"},
      {"http://user:secret@site.example/watch#t", "http://site.example/hls/x.ts", "http://site.example/watch"},
      {"https://site.example:443/watch#t", "https://site.example/hls/x.ts", "https://site.example/watch"},
      {"http://site.example:8080/watch?v=1", "http://site.example/x.ts", "http://site.example:8080/"},
      {"https://site.example/watch?v=1#t", "https://cdn.example/x.ts", "https://site.example/"},
      {"http://site.example/watch", "https://site.example/x.ts", "http://site.example/"},
      {"https://site.example/watch", "http://site.example/x.ts", ""},
      {"http://[::1]:8080/watch", "http://127.0.0.1/x.ts", "http://[::1]:8080/"},
      {longPage, "http://site.example/x.ts", "http://site.example/"},
      {"", "http://site.example/x.ts", ""},
      {"about:blank", "http://site.example/x.ts", ""},
  };
  for (const TCase& test : cases)
    EXPECT_EQ(RefererFor(ParseRequestUrl(test.Request), test.Page), test.Referer) << test.Page.substr(0, 60);
}

}  // namespace
}  // namespace tavikon::follow
