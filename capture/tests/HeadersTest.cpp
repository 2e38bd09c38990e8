// What a response's headers become in a cache entry: header text, times,
// extension, validators.

#include <gtest/gtest.h>

#include "capture/HeaderText.h"
#include "capture/HttpDate.h"
#include "capture/MediaType.h"
#include "capture/Validators.h"

namespace tavikon {
namespace {

using namespace std::string_literals;

THttpResponse Response(int status, std::vector<std::pair<std::string, std::string>> headers,
                       std::string url = "http://h/x") {
  return {std::move(url), status, std::move(headers)};
}

TEST(HeaderTextTest, KeepsWhatIeKeptAndLeavesOutWhatCannotStand) {
  struct Case {
    const char* What;
    THttpResponse Response;
    std::string Text;
  };
  const Case cases[] = {
      {"plain", Response(200, {{"Content-Type", "video/x-flv"}, {"Content-Length", "12"}}),
       "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 12\r\n\r\n"},
      {"no headers, unknown status", Response(299, {}), "HTTP/1.1 299\r\n\r\n"},
      {"cookies stay out", Response(200, {{"Set-Cookie", "sid=secret"}, {"set-cookie2", "a=b"}, {"X", "1"}}),
       "HTTP/1.1 200 OK\r\nX: 1\r\n\r\n"},
      {"control bytes and bad names", Response(200, {{"A", "x\0y"s}, {"B", "x\r\nEvil: 1"}, {"Bad Name", "v"},
                                                     {"", "v"}, {"C", "tab\tand \xE4\xB8\xAD"}}),
       "HTTP/1.1 200 OK\r\nC: tab\tand \xE4\xB8\xAD\r\n\r\n"},
      {"a decoded body has no encoding or length",
       Response(200, {{"Content-Encoding", "gzip"}, {"Content-Length", "5"}, {"ETag", "\"e\""}}),
       "HTTP/1.1 200 OK\r\nETag: \"e\"\r\n\r\n"},
      {"identity is no encoding", Response(200, {{"Content-Encoding", "identity"}, {"Content-Length", "5"}}),
       "HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nContent-Length: 5\r\n\r\n"},
      {"a huge header stays out", Response(200, {{"Huge", std::string(100000, 'a')}, {"Next", "1"}}),
       "HTTP/1.1 200 OK\r\nNext: 1\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(IeHeaderText(c.Response), c.Text) << c.What;

  THttpResponse many = Response(200, {});
  for (int i = 0; i < 5000; ++i) many.Headers.emplace_back("X-" + std::to_string(i), std::string(20, 'v'));
  std::string text = IeHeaderText(many);
  EXPECT_LE(text.size(), kMaxHeaderText);
  EXPECT_TRUE(text.ends_with("v\r\n\r\n"));
}

TEST(HttpDateTest, ReadsTheThreeFormsAndNothingElse) {
  const time_t nov6 = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
  struct Case {
    const char* Text;
    std::optional<time_t> Seconds;
  };
  const Case cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", nov6},
      {"Sunday, 06-Nov-94 08:49:37 GMT", nov6},
      {"Sun Nov  6 08:49:37 1994", nov6},
      {"  Sun, 06 nov 1994 08:49:37 utc ", nov6},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
      {"Sun, 32 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 25:49:37 GMT", std::nullopt},
      {"Sun, 06 Foo 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMT trailing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseHttpDate(c.Text), c.Seconds) << c.Text;
  EXPECT_EQ(ParseHttpDate(std::string(100000, '1')), std::nullopt);
  EXPECT_EQ(FileTimeFromUnix(0), 116444736000000000u);
}

TEST(HttpDateTest, ExpiryAndLastModifiedComeFromTheHeaders) {
  const time_t now = 1700000000;
  const std::string date = "Sun, 06 Nov 1994 08:49:37 GMT";
  const uint64_t dateTime = FileTimeFromUnix(784111777);
  struct Case {
    const char* What;
    THttpResponse Response;
    uint64_t Expire;
    uint64_t Modified;
  };
  const Case cases[] = {
      {"neither", Response(200, {}), 0, 0},
      {"Expires and Last-Modified", Response(200, {{"Expires", date}, {"Last-Modified", date}}), dateTime, dateTime},
      {"max-age wins", Response(200, {{"Expires", date}, {"Cache-Control", "public, Max-Age=60"}}),
       FileTimeFromUnix(now + 60), 0},
      {"a bad max-age falls back", Response(200, {{"Cache-Control", "max-age=x"}, {"Expires", date}}), dateTime, 0},
      {"Expires that is no date: expired", Response(200, {{"Expires", "0"}, {"Last-Modified", "junk"}}),
       FileTimeFromUnix(now), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpireFileTime(c.Response, now), c.Expire) << c.What;
    EXPECT_EQ(LastModifiedFileTime(c.Response), c.Modified) << c.What;
  }
}

TEST(MediaTypeTest, MediaAndExtensions) {
  struct Case {
    const char* Url;
    const char* ContentType;
    bool Media;
    const char* Extension;
  };
  const Case cases[] = {
      {"http://h/v/clip.flv?x=1", "video/x-flv", true, "flv"},
      {"http://h/v/clip", "Video/MP4; codecs=avc1", true, "mp4"},
      {"http://h/movie.swf", "application/x-shockwave-flash", true, "swf"},
      {"http://h/a.MP3", "application/octet-stream", true, "mp3"},
      {"http://h/a.mp3#t=1", "", true, "mp3"},
      {"http://h/get_video?video_id=1", "video/x-flv", true, "flv"},
      {"http://h/get_video?video_id=1", "application/octet-stream", true, ""},
      {"http://h/file.bin", "application/octet-stream", false, "bin"},
      {"http://h/page.flv", "text/html", false, "flv"},
      {"http://h/", "text/html; charset=gbk", false, "htm"},
      {"http://h/img", "image/png", false, "png"},
      {"http://h/a.b/c", "text/css", false, "css"},
      {"http://h/x.verylongext", "", false, ""},
      {"http://h/x.a%2Fb", "text/plain", false, "txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsMediaResponse(c.Url, c.ContentType), c.Media) << c.Url << " " << c.ContentType;
    EXPECT_EQ(CacheExtension(c.Url, c.ContentType), c.Extension) << c.Url << " " << c.ContentType;
  }
}

TEST(ValidatorsTest, ACompleteCopyHasTheSameValidatorsAndLength) {
  const std::string entry = "HTTP/1.1 200 OK\r\nETag: \"a\"\r\nLast-Modified: M\r\nContent-Length: 100\r\n\r\n";
  struct Case {
    const char* What;
    THttpResponse Response;
    uint64_t EntrySize;
    bool Complete;
  };
  const Case cases[] = {
      {"same", Response(200, {{"ETag", "\"a\""}, {"Last-Modified", "M"}, {"Content-Length", "100"}}), 100, true},
      {"a range of the same file",
       Response(206, {{"ETag", "\"a\""}, {"Content-Range", "bytes 50-99/100"}, {"Content-Length", "50"}}), 100,
       true},
      {"the entry's file is short", Response(200, {{"ETag", "\"a\""}, {"Content-Length", "100"}}), 60, false},
      {"another entity tag", Response(200, {{"ETag", "\"b\""}, {"Content-Length", "100"}}), 100, false},
      {"modified since", Response(200, {{"Last-Modified", "N"}}), 100, false},
      {"another length", Response(206, {{"Content-Range", "bytes 0-9/101"}}), 100, false},
      {"no validators: the entry's own length counts", Response(200, {}), 100, true},
      {"a range whose total is unknown", Response(206, {{"Content-Range", "bytes 0-9/*"}}), 100, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompleteCopyOf(ValidatorsOf(c.Response), entry, c.EntrySize), c.Complete) << c.What;
  EXPECT_FALSE(CompleteCopyOf(ValidatorsOf(Response(200, {})), "HTTP/1.1 200 OK\r\n\r\n", 5));

  THttpResponse parsed = ParseHeaderText("HTTP/1.1 206 Partial\r\nA: 1\r\nno colon\r\nB:2\r\n\r\nC: 3\r\n");
  EXPECT_EQ(parsed.Status, 206);
  EXPECT_EQ(parsed.Headers, (std::vector<std::pair<std::string, std::string>>{{"A", "1"}, {"B", "2"}}));
}

}  // namespace
}  // namespace tavikon
