// Which responses are kept and how, the commit of a finished body, the
// ledger of media fetches, and one commit through the real library.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "cache/WinInetLibrary.h"
#include "capture/CapturePolicy.h"
#include "capture/CommitResponse.h"
#include "capture/FetchLedger.h"
#include "capture/HttpDate.h"
#include "capture/WinInetUrlCache.h"
#include "platform/Gb18030.h"
#include "platform/KeptVideo.h"
#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

THttpResponse Response(int status, std::vector<std::pair<std::string, std::string>> headers,
                       std::string url = "http://h/x") {
  // The members are filled by position: address, status, headers. The parameters put the address
  // last so that a case that doesn't depend on it can leave it out.
  return {std::move(url), status, std::move(headers)};
}

// Leaves SizeLimit to the base class, so tests with this cache don't set a container limit.
class TRecordingCache : public IUrlCache {
 public:
  uint32_t Commit(const TCacheCommit& commit) override {
    // Recorded before the error is returned, so the list also holds commits that were refused. An
    // empty list therefore proves that the cache was never asked.
    Commits.push_back(commit);
    return Error;
  }
  std::optional<TCachedEntry> Find(const std::string& urlGb18030) override {
    ++Finds;
    auto entry = Entries.find(urlGb18030);
    // The cast gives both branches one type: nullopt and a plain entry have none in common.
    return entry == Entries.end() ? std::nullopt : std::optional<TCachedEntry>(entry->second);
  }
  std::vector<TCacheCommit> Commits;
  std::map<std::string, TCachedEntry> Entries;
  // What Commit answers from now on; 0 lets the commit succeed.
  uint32_t Error = 0;
  int Finds = 0;
};

TEST(CapturePolicyTest, WhichResponsesAreKeptAndHow) {
  // One byte past the bound. A stylesheet this long is fetched, though its type alone would not
  // call for it.
  const std::string big = std::to_string(kMaxBodyInMemory + 1);
  struct Case {
    const char* What;
    const char* Method;
    THttpResponse Response;
    TCaptureWay Way;
  };
  // Status, method and no-store outweigh the type: video/mp4 is fetched at 200 and 206 but skipped
  // at 404 or with no-store. A missing length matters for an image, which is then fetched, but not
  // for a page. Segments are skipped by type or by the .m4s ending, even with a query behind it;
  // .ts alone is not enough, as app.ts sent as text/plain is kept.
  const Case cases[] = {
      {"a page", "GET", Response(200, {{"Content-Type", "text/html"}, {"Content-Length", "10"}}), TCaptureWay::Body},
      {"a page of unknown length", "GET", Response(200, {{"Content-Type", "text/html"}}), TCaptureWay::Body},
      {"an image", "GET", Response(200, {{"Content-Type", "image/png"}, {"Content-Length", "10"}}),
       TCaptureWay::Body},
      {"an image of unknown length", "GET", Response(200, {{"Content-Type", "image/png"}}), TCaptureWay::Fetch},
      {"no Content-Type", "GET", Response(200, {{"Content-Length", "3"}}), TCaptureWay::Body},
      {"a large body", "GET", Response(200, {{"Content-Type", "text/css"}, {"Content-Length", big}}),
       TCaptureWay::Fetch},
      {"a video", "GET", Response(200, {{"Content-Type", "video/x-flv"}}), TCaptureWay::Fetch},
      {"a range of a video", "GET", Response(206, {{"Content-Type", "video/mp4"}}), TCaptureWay::Fetch},
      {"a range of a page", "GET", Response(206, {{"Content-Type", "text/html"}}), TCaptureWay::Skip},
      {"a post", "POST", Response(200, {{"Content-Type", "text/html"}}), TCaptureWay::Skip},
      {"not found", "GET", Response(404, {{"Content-Type", "text/html"}}), TCaptureWay::Skip},
      {"not found video", "GET", Response(404, {{"Content-Type", "video/mp4"}}), TCaptureWay::Skip},
      {"no-store", "GET", Response(200, {{"Cache-Control", "private, No-Store"}}), TCaptureWay::Skip},
      {"no-store video", "GET", Response(200, {{"Content-Type", "video/mp4"}, {"Cache-Control", "no-store"}}),
       TCaptureWay::Skip},
      {"https", "GET", Response(200, {{"Content-Type", "text/html"}}, "HTTPS://h/"), TCaptureWay::Body},
      {"a TS segment", "GET", Response(200, {{"Content-Type", "video/MP2T"}}, "http://h/seg1.ts"), TCaptureWay::Skip},
      {"an ISO segment", "GET", Response(200, {{"Content-Type", "video/iso.segment"}}), TCaptureWay::Skip},
      {"an .m4s segment", "GET", Response(200, {{"Content-Type", "video/mp4"}}, "http://h/v/seg-3.m4s?t=1"),
       TCaptureWay::Skip},
      {"a .ts of no media type", "GET", Response(200, {{"Content-Type", "text/plain"}}, "http://h/app.ts"),
       TCaptureWay::Body},
      {"a file", "GET", Response(200, {{"Content-Type", "text/html"}}, "file:///tmp/x.htm"), TCaptureWay::Skip},
      {"a 100 KB URL", "GET", Response(200, {{"Content-Type", "text/html"}}, "http://h/" + std::string(100000, 'a')),
       TCaptureWay::Skip},
  };
  for (const Case& c : cases) EXPECT_EQ(DecideCapture(c.Method, c.Response), c.Way) << c.What;

  THttpResponse announced = Response(200, {{"Content-Length", "10"}});
  // An empty string means the body fits. Here 10 announced bytes came, and 10 is within the third
  // argument, 100.
  EXPECT_EQ(BodyMismatch(announced, 10, 100), "");
  EXPECT_NE(BodyMismatch(announced, 9, 100), "");
  // The length matches, but 10 bytes exceed the 5 given as the third argument.
  EXPECT_NE(BodyMismatch(announced, 10, 5), "");
  // Content-Length counts the encoded bytes. 30 decoded bytes against 10 announced are thus no
  // contradiction when the response was gzipped.
  EXPECT_EQ(BodyMismatch(Response(200, {{"Content-Length", "10"}, {"Content-Encoding", "gzip"}}), 30, 100), "");
  // A length that is no number counts as none announced, so nothing can contradict it.
  EXPECT_EQ(BodyMismatch(Response(200, {{"Content-Length", "ten"}}), 30, 100), "");

  // The browser hands over one NUL byte for a body it did not keep.
  EXPECT_FALSE(IsKeptBody(std::string(1, '\0')));
  // Only a lone NUL is the sign of a body not kept; two of them are content.
  EXPECT_TRUE(IsKeptBody(std::string(2, '\0')));
  EXPECT_TRUE(IsKeptBody("x"));
}

class CommitResponseTest : public ::testing::Test {
 protected:
  // Each call writes the same file, so a test that needs two bodies at once must name the second
  // itself.
  std::string Body(const std::string& bytes) {
    std::string path = FFolder / "body";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before anyone reads its size. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  test::TTempFolder FFolder;
  TRecordingCache FCache;
};

TEST_F(CommitResponseTest, CommitsTheWholeBodyWithItsHeaderTextAndTimes) {
  std::string body = Body("0123456789");
  THttpResponse response = Response(200,
                                    {{"Content-Type", "video/x-flv"},
                                     {"Content-Length", "10"},
                                     {"Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT"},
                                     {"Cache-Control", "max-age=10"}},
                                    "http://v.example.com/%E8%A7%86%E9%A2%91.flv?a=1#t=5");
  // The last argument is the present time in Unix seconds; the expiry below is counted from it.
  TCommitOutcome outcome = CommitResponseToCache(FCache, response, body, 1000);
  ASSERT_TRUE(outcome.Committed) << outcome.Reason;
  ASSERT_EQ(FCache.Commits.size(), 1u);
  const TCacheCommit& commit = FCache.Commits[0];
  // The fragment #t=5 is cut off, while the query stays and the escapes are not decoded.
  EXPECT_EQ(commit.UrlGb18030, "http://v.example.com/%E8%A7%86%E9%A2%91.flv?a=1");
  EXPECT_EQ(commit.FileUtf8, body);
  // The text is built anew from status and headers: a status line, the headers in the order they
  // came, CRLF after each, and an empty line as the end.
  EXPECT_EQ(commit.HeaderText,
            "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 10\r\n"
            "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nCache-Control: max-age=10\r\n\r\n");
  // 1000 plus the max-age of 10 seconds.
  EXPECT_EQ(commit.ExpireTime, FileTimeFromUnix(1010));
  // The Last-Modified date above, in Unix seconds.
  EXPECT_EQ(commit.LastModified, FileTimeFromUnix(784111777));
  // Taken from the path without its dot; the query behind it does not get in.
  EXPECT_EQ(commit.Extension, "flv");
}

TEST_F(CommitResponseTest, RefusesWhatIsNoWholeStorableBody) {
  std::string body = Body("0123456789");
  struct Case {
    const char* What;
    THttpResponse Response;
    std::string File;
  };
  // Each case spoils one thing. The first announces 11 bytes for a file of 10. The range is
  // refused though bytes 0-9/10 cover the whole body: a 206 is never committed here. The last two
  // name a path where no file lies and the folder itself.
  const Case cases[] = {
      {"cut short", Response(200, {{"Content-Length", "11"}}), body},
      {"a range", Response(206, {{"Content-Range", "bytes 0-9/10"}}), body},
      {"no-store", Response(200, {{"Cache-Control", "no-store"}}), body},
      {"not http", Response(200, {}, "ftp://h/x"), body},
      {"missing file", Response(200, {}), FFolder / "none"},
      {"a folder", Response(200, {}), FFolder / ""},
  };
  for (const Case& c : cases) {
    TCommitOutcome outcome = CommitResponseToCache(FCache, c.Response, c.File, 0);
    EXPECT_FALSE(outcome.Committed) << c.What;
    EXPECT_FALSE(outcome.Reason.empty()) << c.What;
  }
  // All these were turned down before the cache was called, as it would have recorded even a
  // failed commit.
  EXPECT_TRUE(FCache.Commits.empty());
  // From here the response is fine and the cache refuses. The error number has to appear in the
  // reason.
  FCache.Error = 112;
  TCommitOutcome refused = CommitResponseToCache(FCache, Response(200, {}), body, 0);
  EXPECT_FALSE(refused.Committed);
  EXPECT_NE(refused.Reason.find("112"), std::string::npos);
  // This code is told in words, since the number alone would not say that the file can never fit.
  FCache.Error = 223;
  refused = CommitResponseToCache(FCache, Response(200, {}), body, 0);
  EXPECT_NE(refused.Reason.find("larger than the cache's whole size limit"), std::string::npos) << refused.Reason;
}

// Records what is reported kept while it is the program's listener.
class TKeptVideoRecorder : public IKeptVideoListener {
 public:
  void VideoKept(const TKeptVideo& video) override {
    Kept.push_back(video.TitleUtf8 + " " + std::to_string(video.Bytes));
  }
  std::vector<std::string> Kept;
};

// The size bound is inclusive, and a report needs three things together: a media type or name,
// enough bytes and a commit that succeeded.
TEST_F(CommitResponseTest, AMediaFileOfAMebibyteOrMoreIsReportedKept) {
  auto recorder = std::make_shared<TKeptVideoRecorder>();
  SetKeptVideoListener(recorder);
  const std::string mebibyte = Body(std::string(kNoteworthyMediaBytes, 'v'));
  // A file of its own, because a second call of Body would overwrite the first. It is one byte
  // short of the bound.
  const std::string less = FFolder / "less";
  std::ofstream(less, std::ios::binary) << std::string(kNoteworthyMediaBytes - 1, 'v');
  struct Case {
    const char* What;
    THttpResponse Response;
    std::string File;
    uint32_t CacheError;
    std::vector<std::string> Kept;
  };
  // The title is the last part of the path, unescaped and without the query:
  // %E8%A7%86%E9%A2%91%201.mp4 gives "视频 1.mp4". At the site's root there is no such part, and the
  // host name steps in. The type application/octet-stream says nothing, so there the .flv ending
  // decides.
  const Case cases[] = {
      {"a video", Response(200, {{"Content-Type", "video/mp4"}}, "http://h/a/%E8%A7%86%E9%A2%91%201.mp4?x=1"),
       mebibyte, 0, {"视频 1.mp4 1048576"}},
      {"a video by its name", Response(200, {{"Content-Type", "application/octet-stream"}}, "http://h/v.flv"),
       mebibyte, 0, {"v.flv 1048576"}},
      {"a video from the site's root", Response(200, {{"Content-Type", "video/webm"}}, "http://h.example/?id=4"),
       mebibyte, 0, {"h.example 1048576"}},
      {"a smaller video", Response(200, {{"Content-Type", "video/mp4"}}, "http://h/a.mp4"), less, 0, {}},
      {"no media", Response(200, {{"Content-Type", "application/zip"}}, "http://h/a.zip"), mebibyte, 0, {}},
      {"refused by the cache", Response(200, {{"Content-Type", "video/mp4"}}, "http://h/a.mp4"), mebibyte, 112, {}},
  };
  for (const Case& c : cases) {
    // Emptied for each case, or a report from the one before would be taken for this one's.
    recorder->Kept.clear();
    FCache.Error = c.CacheError;
    CommitResponseToCache(FCache, c.Response, c.File, 0);
    EXPECT_EQ(recorder->Kept, c.Kept) << c.What;
  }
  // The listener outlives the test unless it is removed, and later commits would still report to
  // this recorder.
  SetKeptVideoListener(nullptr);
}

// The video and audio files fetched whole for a page are what it played:
// kept until the user deletes them. Everything else the browser keeps, and
// what the background fetches bring that is no video, goes when the cache
// needs room.
TEST_F(CommitResponseTest, VideoAndAudioFetchedWholeAreKeptUntilDeleted) {
  // Ten bytes are enough: unlike the report to the listener, the keeping does not depend on the
  // size.
  const std::string body = Body("0123456789");
  struct Case {
    const char* What;
    THttpResponse Response;
    TBodySource Source;
    TEntryKeeping Keeping;
  };
  const TBodySource fetch = TBodySource::WholeFetch, browser = TBodySource::Browser;
  const TEntryKeeping played = TEntryKeeping::UntilDeleted, normal = TEntryKeeping::Trimmable;
  // Type and source must both fit: the same video/mp4 is kept until deleted when fetched whole,
  // but trimmable when the browser saved it. With no type at all the get_video address is enough.
  // Flash movies stay trimmable, whether told by type or by the .swf ending.
  const Case cases[] = {
      {"a video", Response(200, {{"Content-Type", "video/mp4"}}, "http://h/a.mp4"), fetch, played},
      {"audio", Response(200, {{"Content-Type", "audio/mpeg"}}, "http://h/a.mp3"), fetch, played},
      {"a video by its name", Response(200, {{"Content-Type", "application/octet-stream"}}, "http://h/v.flv"),
       fetch, played},
      {"a get_video address", Response(200, {}, "http://h/get_video?id=1"), fetch, played},
      {"a Flash movie", Response(200, {{"Content-Type", "application/x-shockwave-flash"}}, "http://h/m.swf"), fetch,
       normal},
      {"a Flash movie by its name", Response(200, {{"Content-Type", "application/octet-stream"}}, "http://h/m.swf"),
       fetch, normal},
      {"a large image", Response(200, {{"Content-Type", "image/jpeg"}}, "http://h/big.jpg"), fetch, normal},
      {"an archive", Response(200, {{"Content-Type", "application/zip"}}, "http://h/a.zip"), fetch, normal},
      {"a video the browser saved", Response(200, {{"Content-Type", "video/mp4"}}, "http://h/a.mp4"), browser,
       normal},
      {"a page", Response(200, {{"Content-Type", "text/html"}}, "http://h/a.htm"), browser, normal},
  };
  for (const Case& c : cases) {
    // Cleared so that the entry looked at below belongs to this case.
    FCache.Commits.clear();
    ASSERT_TRUE(CommitResponseToCache(FCache, c.Response, body, 0, c.Source).Committed) << c.What;
    // Has to stop the test on failure, since the next line reads the first element.
    ASSERT_EQ(FCache.Commits.size(), 1u) << c.What;
    EXPECT_EQ(FCache.Commits[0].Keeping, c.Keeping) << c.What;
  }
}

TEST(FetchLedgerTest, OneFetchPerUrlNoneForACompleteCopyAndARestAfterFailure) {
  TRecordingCache cache;
  TFetchLedger ledger(cache);
  // An ETag, a second validator left out and a length of 10 bytes.
  TValidators v1{"\"1\"", std::nullopt, 10};
  // Asking is not free of effect: this verdict marks the address as being fetched until Finished
  // is called, hence InFlight on the next line.
  EXPECT_EQ(ledger.Consider("u", v1, 0), TFetchVerdict::Fetch);
  EXPECT_EQ(ledger.Consider("u", v1, 0), TFetchVerdict::InFlight);
  EXPECT_EQ(ledger.Consider("other", {}, 0), TFetchVerdict::Fetch);
  // Put in before Finished, as the commit of a real fetch would have done.
  cache.Entries["u"] = {"HTTP/1.1 200 OK\r\nETag: \"1\"\r\nContent-Length: 10\r\n\r\n", 10};
  ledger.Finished("u", true, 1);
  EXPECT_EQ(ledger.Consider("u", v1, 2), TFetchVerdict::Cached);
  // Without validators nothing speaks against the copy, so it counts as current.
  EXPECT_EQ(ledger.Consider("u", {}, 2), TFetchVerdict::Cached);
  // The new ETag no longer matches the stored "1", so the copy is stale and a second fetch begins.
  EXPECT_EQ(ledger.Consider("u", {"\"2\"", std::nullopt, 10}, 2), TFetchVerdict::Fetch);
  ledger.Finished("u", false, 10);
  EXPECT_EQ(ledger.Consider("u", {"\"2\"", std::nullopt, 10}, 11), TFetchVerdict::Resting);
  // Failed at 10, so it rests at 11 and may start again exactly when the rest is over.
  EXPECT_EQ(ledger.Consider("u", {"\"2\"", std::nullopt, 10}, 10 + TFetchLedger::kRestAfterFailure),
            TFetchVerdict::Fetch);
  // The user deleted the entry: the next response fetches it again.
  cache.Entries.clear();
  ledger.Finished("u", true, 50);
  // The ledger asks the cache, not its own memory of a success: Finished said true, yet the entry
  // is gone.
  EXPECT_EQ(ledger.Consider("u", v1, 51), TFetchVerdict::Fetch);
}

// A new, empty container in folder, used through the library the program
// loads.
std::string UseNewContainer(const test::TTempFolder& folder) {
  const std::string container = folder / "Content.IE5";
  fs::create_directories(container);
  // Folder and library path are both set before the probe, which loads the library.
  setenv("TAVIKON_URLCACHE", container.c_str(), 1);
  OverrideWinInetLibraryPath(WININET_PATH);
  // ASSERT_TRUE can't be used here, as it returns without a value and this function returns a
  // string.
  EXPECT_TRUE(ProbeWinInet());
  return container;
}

// Through the library the program loads: names from hostile URLs stay in
// the container's cache folders, the entry reads back, and the container's
// limit is told.
TEST(WinInetUrlCacheTest, CommitsIntoTheContainerAndFindsTheEntry) {
  test::TTempFolder folder;
  const std::string container = UseNewContainer(folder);
  TWinInetUrlCache cache;
  std::string body = folder / "body";
  std::ofstream(body, std::ios::binary) << "flv!";
  // The names hold escaped slashes, dots and backslashes that would climb out of the folder if
  // they were decoded into a path, and one of 2000 letters, longer than common file systems allow.
  const std::string urls[] = {
      "http://h/%E8%A7%86%E9%A2%91.flv",
      "http://h/a/..%2F..%2F..%2Fescape.flv",
      "http://h/a/%2e%2e",
      "http://h/back%5Cslash%5C..%5C.flv",
      "http://h/" + std::string(2000, 'n') + ".flv",
  };
  for (const std::string& url : urls) {
    TCommitOutcome outcome = CommitResponseToCache(
        cache, Response(200, {{"Content-Type", "video/x-flv"}, {"ETag", "\"e\""}, {"Content-Length", "4"}}, url), body,
        0);
    ASSERT_TRUE(outcome.Committed) << url << ": " << outcome.Reason;
    // The cache is keyed by GB18030 text, so the address is converted before the search.
    std::optional<TCachedEntry> entry = cache.Find(Utf8ToGb18030(url));
    ASSERT_TRUE(entry) << url;
    EXPECT_EQ(entry->Size, 4u);
    EXPECT_TRUE(CompleteCopyOf({"\"e\"", std::nullopt, 4}, entry->HeaderText, entry->Size)) << entry->HeaderText;
  }
  // The start of stored addresses is not an entry itself; the search takes whole addresses only.
  EXPECT_FALSE(cache.Find("http://h/"));
  // The container's limit bounds the capture's fetches: a new container's
  // lies between 512 MiB and 4 GiB.
  std::optional<uint64_t> limit = cache.SizeLimit();
  ASSERT_TRUE(limit);
  EXPECT_GE(*limit, uint64_t{512} << 20);
  // 4 GiB does not fit into 32 bits, so the shift needs the wider type.
  EXPECT_LE(*limit, uint64_t{4} << 30);
  // Every file lies in a cache folder of the container; nothing else was made.
  size_t files = 0;
  for (const auto& item : fs::recursive_directory_iterator(folder / "")) {
    // The source body and the container's index are no cache files and are left out of the count.
    if (!item.is_regular_file() || item.path() == body || item.path().filename() == "index.dat") continue;
    // A cache file lies exactly two levels below the container, so one that climbed out or went
    // deeper fails here.
    EXPECT_EQ(item.path().parent_path().parent_path(), fs::path(container)) << item.path();
    ++files;
  }
  // One file for each address: none was lost and no two shared a name.
  EXPECT_EQ(files, std::size(urls));
  unsetenv("TAVIKON_URLCACHE");
}

// A video kept until deleted is a sticky entry of the container, exempt for
// as long as the format can say; the rest are normal entries.
TEST(WinInetUrlCacheTest, AVideoKeptUntilDeletedIsStickyForGood) {
  test::TTempFolder folder;
  UseNewContainer(folder);
  TWinInetUrlCache cache;
  std::string body = folder / "body";
  std::ofstream(body, std::ios::binary) << "video";
  // Committed twice: a replaced entry stays as sticky as the new one says.
  for (int round = 0; round < 2; ++round) {
    for (TEntryKeeping keeping : {TEntryKeeping::UntilDeleted, TEntryKeeping::Trimmable}) {
      TCacheCommit commit;
      commit.UrlGb18030 = keeping == TEntryKeeping::UntilDeleted ? "http://h/played.mp4" : "http://h/page.htm";
      commit.FileUtf8 = body;
      commit.Keeping = keeping;
      ASSERT_EQ(cache.Commit(commit), 0u);
    }
  }
  std::map<std::string, std::pair<uint32_t, uint32_t>> kinds;  // URL: sticky bit, exempt time
  std::vector<char> buffer(4096);
  // An entry is a structure with its strings behind it in the same buffer, hence far more room
  // than the structure itself takes.
  auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
  DWORD size = static_cast<DWORD>(buffer.size());
  HANDLE find = WinInet().FindFirstUrlCacheEntryExA(nullptr, 0, 0, 0, info, &size, nullptr, nullptr, nullptr);
  // The size goes in as the room available and comes back changed, so it is set to the full buffer
  // again before each further call.
  for (bool more = find != nullptr; more; size = static_cast<DWORD>(buffer.size()),
            more = WinInet().FindNextUrlCacheEntryExA(find, info, &size, nullptr, nullptr, nullptr))
    kinds[info->lpszSourceUrlName] = {info->CacheEntryType & STICKY_CACHE_ENTRY, info->dwExemptDelta};
  // With no entry at all the search yields no handle, and there is nothing to close.
  if (find) WinInet().FindCloseUrlCache(find);
  // Comparing the whole map also proves that the second round replaced the entries and added none.
  EXPECT_EQ(kinds, (std::map<std::string, std::pair<uint32_t, uint32_t>>{
                       {"http://h/played.mp4", {STICKY_CACHE_ENTRY, kExemptForGood}},
                       {"http://h/page.htm", {0, 0}}}));
  unsetenv("TAVIKON_URLCACHE");
}

}  // namespace
}  // namespace tavikon
