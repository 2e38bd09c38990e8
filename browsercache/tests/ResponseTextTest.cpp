// The texts inside entries: cache keys and response heads.

#include <gtest/gtest.h>

#include "browsercache/ChromiumSimpleCache.h"
#include "browsercache/FirefoxCache2.h"
#include "browsercache/HttpResponseHead.h"

namespace tavikon::browsercache {
namespace {

using namespace std::string_view_literals;

// A "_dk_" key puts two sites, split by spaces, before the URL; other keys have it right after one
// or two numbers, as in "1/0/" or "0/". A key that stops where the URL should begin gives nothing,
// not an empty string or one of the sites.
TEST(CacheKeyTest, FindsTheUrlOfEachChromiumKeyForm) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"1/0/_dk_http://a.test http://a.test http://b.test/v.mp4", "http://b.test/v.mp4"},
      {"1/0/_dk_s_https://a.test https://f.test https://b.test/v.webm?x=1", "https://b.test/v.webm?x=1"},
      {"1/0/https://b.test/v.mp4", "https://b.test/v.mp4"},
      {"0/https://b.test/v.mp4", "https://b.test/v.mp4"},
      {"1/0/_dk_http://a.test http://a.test ", std::nullopt},
      {"1/0/", std::nullopt},
  };
  // Printing the key tells which row failed, since EXPECT_EQ lets the loop go on.
  for (const auto& [key, url] : cases) EXPECT_EQ(ChromiumKeyUrl(key), url) << key;
}

TEST(CacheKeyTest, FindsTheUrlOfEachFirefoxKeyForm) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"O^partitionKey=%28http%2C127.0.0.1%29,:http://127.0.0.1:8000/clip.mp4", "http://127.0.0.1:8000/clip.mp4"},
      {"a,~FETCH,:https://b.test/a,b.mp4", "https://b.test/a,b.mp4"},
      {"i,,d=1,a,:https://b.test/v.mp4", "https://b.test/v.mp4"},
      {":about:home", std::nullopt},
      {"a,b", std::nullopt},
  };
  for (const auto& [key, url] : cases) EXPECT_EQ(FirefoxKeyUrl(key), url) << key;
}

// The rows end their lines with NUL, CRLF or LF and vary the case of header names; all must read
// alike. The type is expected in lower case without its parameters.
TEST(HttpResponseHeadTest, ReadsStatusTypeDateAndLength) {
  const struct {
    // A std::string, since the first row holds NULs that would end a C string; that row passes its
    // length for the same reason.
    std::string Raw;
    int Status;
    const char* Type;
    // The three HTTP date forms name one instant, hence the same number; a missing or unreadable
    // date is 0.
    int64_t LastModified;
    // The total in Content-Range wins over Content-Length: "bytes 0-9/1000" with a length of 10
    // gives 1000. A length that is no number gives nothing.
    std::optional<uint64_t> FullLength;
    bool Playable;  // the stored body starts at the resource's first byte
  } cases[] = {
      {std::string("HTTP/1.1 200 OK\0Content-Type: Video/MP4; codecs=avc1\0Content-Length: 42\0"
                   "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\0\0", 116),
       200, "video/mp4", 784111777, 42, true},
      {"HTTP/1.1 206 Partial Content\r\ncontent-range: bytes 0-9/1000\r\nContent-Length: 10\r\n"
       "last-modified: Sunday, 06-Nov-94 08:49:37 GMT\r\n",
       206, "", 784111777, 1000, true},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 500-999/1000\r\n", 206, "", 0, 1000, false},
      {"HTTP/2 200\nLast-Modified: Sun Nov  6 08:49:37 1994\nContent-Length: x\n", 200, "", 784111777,
       std::nullopt, true},
      {"HTTP/1.1 200 OK\nLast-Modified: yesterday\n", 200, "", 0, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Raw);
    const auto head = ParseHttpResponseHead(c.Raw);
    // Stops the test here, because the lines below dereference head.
    ASSERT_TRUE(head);
    TBrowserCacheEntry entry;
    EXPECT_EQ(DescribeBody(*head, 10, entry), c.Playable);
    EXPECT_EQ(head->Status, c.Status);
    EXPECT_EQ(head->ContentType, c.Type);
    EXPECT_EQ(head->LastModified, c.LastModified);
    EXPECT_EQ(head->FullLength, c.FullLength);
  }
  // In order: no text, a request line, a four-digit status and a status line without a status.
  for (const char* notAHead : {"", "GET / HTTP/1.1\r\n", "HTTP/1.1 2000 OK\r\n", "HTTP/1.1\r\n"})
    EXPECT_FALSE(ParseHttpResponseHead(notAHead)) << notAHead;
}

// Lines that make no header (no colon, or folded onto the one before) cost
// libsoup a look through all that follows each: a hostile head of a million
// of them would take hours to read, not a moment.
TEST(HttpResponseHeadTest, LinesThatMakeNoHeaderCostNoTime) {
  // The sv suffix keeps the NUL in "a\0", which a plain C string would lose. The headers before
  // and after the run must both survive it.
  for (const std::string_view line : {"a\n"sv, " a: b\n"sv, "a\0"sv}) {
    std::string raw = "HTTP/1.1 200 OK\nContent-Type: video/mp4\n";
    for (int i = 0; i < 1000000; ++i) raw += line;
    raw += "Content-Length: 7\n";
    const auto head = ParseHttpResponseHead(raw);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->ContentType, "video/mp4");
    EXPECT_EQ(head->FullLength, 7u);
  }
}

}  // namespace
}  // namespace tavikon::browsercache
