// Times the refresh over a URL-cache container alone, and over the same
// container with a Chromium and a Firefox cache beside it, as the program
// runs both: the browsers' caches are read with the real readers while the
// container is walked.
//
//   bench_browser_scan CONTAINER [--library PATH] [--runs N]
//
// The two browser caches are made here, in their on-disk formats, with
// 2,000 entries each: mostly page resources of a few KiB and one in ten a
// video of 256 KiB, as a browsing session leaves them. Target: the refresh
// with them takes at most 1.5 times the refresh without.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/scan/ScanBench.h"
#include "cache/BrowserEntries.h"
#include "cache/IECache.h"
#include "cache/ListScan.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

constexpr int kEntriesPerBrowser = 2000;
constexpr size_t kVideoSize = 256 * 1024;

void PutLittle(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
}
void PutBig(std::string& out, uint32_t value) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>(value >> (8 * i));
}

// Entry i of a session: its URL, type and body.
struct TSyntheticEntry {
  std::string Url;
  std::string ContentType;
  std::string Body;
};

TSyntheticEntry MakeEntry(int i) {
  static const char* const kTypes[] = {"text/html", "text/css", "application/javascript", "image/png"};
  TSyntheticEntry entry;
  if (i % 10 == 0) {
    entry.Url = "https://video.example.com/v/" + std::to_string(i) + "/clip.flv?sig=" + std::to_string(i * 7919);
    entry.ContentType = "video/x-flv";
    entry.Body.assign(kVideoSize, 'v');
  } else {
    entry.Url = "https://www.example.com/static/" + std::to_string(i) + "/resource?v=" + std::to_string(i % 97);
    entry.ContentType = kTypes[i % 4];
    entry.Body.assign(1024 + (i * 37) % 7000, 'r');
  }
  return entry;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A Simple Cache entry file (<hash>_0): header and key, the body (stream
// 1) and its end record, the pickled response (stream 0) and its end record.
std::string ChromiumEntryFile(const TSyntheticEntry& entry) {
  const std::string key = "1/0/_dk_https://example.com https://example.com " + entry.Url;
  std::string file;
  PutLittle(file, 0xfcfb6d1ba7725c30ull, 8);
  PutLittle(file, 5, 4);
  PutLittle(file, key.size(), 4);
  PutLittle(file, 0, 8);  // key hash and padding
  file += key;
  file += entry.Body;
  auto endRecord = [&](uint32_t streamSize) {
    PutLittle(file, 0xf4fa6f45970d41d8ull, 8);
    PutLittle(file, 0, 4);  // flags: no CRC
    PutLittle(file, 0, 4);
    PutLittle(file, streamSize, 4);
    PutLittle(file, 0, 4);
  };
  endRecord(entry.Body.size());
  std::string headers = "HTTP/1.1 200 OK";
  headers += '\0';
  headers += "Content-Type: " + entry.ContentType;
  headers += '\0';
  headers += "Content-Length: " + std::to_string(entry.Body.size());
  headers += '\0';
  headers += '\0';
  std::string payload;
  PutLittle(payload, 3, 4);  // response info version 3, no extra flags
  PutLittle(payload, 0, 16);  // request and response times
  PutLittle(payload, headers.size(), 4);
  payload += headers;
  while (payload.size() % 4 != 0) payload += '\0';
  std::string pickle;
  PutLittle(pickle, payload.size(), 4);
  pickle += payload;
  file += pickle;
  endRecord(pickle.size());
  return file;
}

// A cache2 entry file: the body, then the metadata (hashes, header, key,
// elements) and the trailer with the metadata's offset.
std::string FirefoxEntryFile(const TSyntheticEntry& entry, uint32_t lastFetched) {
  const std::string key = "a,:" + entry.Url;
  std::string file = entry.Body;
  const uint32_t metadataAt = file.size();
  PutBig(file, 0);  // hash of the metadata
  for (size_t chunk = 0; chunk < (entry.Body.size() + 262143) / 262144; ++chunk) file += std::string(2, '\0');
  for (uint32_t field : {4u, 1u, lastFetched, lastFetched, 0u, 0u, static_cast<uint32_t>(key.size()), 0u})
    PutBig(file, field);
  file += key;
  file += '\0';
  for (const std::string& element :
       {std::string("request-method"), std::string("GET"), std::string("response-head"),
        "HTTP/1.1 200 OK\r\nContent-Type: " + entry.ContentType + "\r\nContent-Length: " +
            std::to_string(entry.Body.size()) + "\r\n"}) {
    file += element;
    file += '\0';
  }
  PutBig(file, 4);
  PutBig(file, metadataAt);
  return file;
}

std::vector<TBrowserCacheFolder> MakeBrowserCaches(const std::string& root) {
  const std::string chromium = root + "/chromium/Default/Cache/Cache_Data";
  const std::string firefox = root + "/firefox/cache2";
  fs::create_directories(chromium);
  fs::create_directories(firefox + "/entries");
  std::string index;
  PutLittle(index, 0xfcfb6d1ba7725c30ull, 8);
  PutLittle(index, 9, 4);
  PutLittle(index, 0, 12);
  WriteFile(chromium + "/index", index);
  for (int i = 0; i < kEntriesPerBrowser; ++i) {
    const TSyntheticEntry entry = MakeEntry(i);
    char name[64];
    std::snprintf(name, sizeof(name), "/%016x_0", i * 2654435761u);
    WriteFile(chromium + name, ChromiumEntryFile(entry));
    std::snprintf(name, sizeof(name), "/entries/%040X", i * 2654435761u);
    WriteFile(firefox + name, FirefoxEntryFile(MakeEntry(i + kEntriesPerBrowser), 1700000000 + i));
  }
  return {{EBrowserKind::Chromium, chromium, root + "/SingletonLock", "Chromium"},
          {EBrowserKind::Firefox, firefox, root + "/lock", "Firefox"}};
}

double TimeScan(TScanContext& context) {
  const auto start = std::chrono::steady_clock::now();
  RefreshList(context);
  return Milliseconds(std::chrono::steady_clock::now() - start);
}

int Run(const TOptions& options) {
  setenv("TAVIKON_URLCACHE", fs::absolute(options.Container).c_str(), 1);
  OverrideWinInetLibraryPath(options.Library);
  if (!ProbeWinInet()) {
    fprintf(stderr, "bench_browser_scan: cannot load the URL-cache library %s\n", options.Library.c_str());
    return 1;
  }
  char rootPattern[] = "/tmp/bench_browser_scan.XXXXXX";
  const std::string root = mkdtemp(rootPattern);
  const std::vector<TBrowserCacheFolder> folders = MakeBrowserCaches(root + "/browsers");
  fs::create_directories(root + "/program");

  TIECache cache;
  cache.SetSearchPattern(spUrl);
  TFilterSettings filter;
  TNoBrowser browser;
  TNoTitle title;
  TSharedState state;
  state.AppPath = Utf8ToGb18030(root) + "/program/";
  TBrowserEntries browsers([&] { return folders; }, ReadBrowserCacheFolder);

  // Alternating, so that the machine's load falls on both alike.
  TScanContext alone{cache, filter, browser, title, state};
  TScanContext beside{cache, filter, browser, title, state, &browsers};
  std::vector<double> aloneTimes, besideTimes, readTimes;
  size_t listedAlone = 0, listedBeside = 0;
  for (int run = 0; run < options.Runs; ++run) {
    aloneTimes.push_back(TimeScan(alone));
    listedAlone = (state.ListPageText.size() - 35) / 38;
    besideTimes.push_back(TimeScan(beside));
    listedBeside = (state.ListPageText.size() - 35) / 38;
    const auto start = std::chrono::steady_clock::now();
    const TBrowserCacheReading reading = browsers.Read();
    readTimes.push_back(Milliseconds(std::chrono::steady_clock::now() - start));
  }
  const size_t media = browsers.Listed().size();
  fs::remove_all(root);

  const double aloneMs = Median(aloneTimes);
  const double besideMs = Median(besideTimes);
  printf("container         %s\n", options.Container.c_str());
  printf("browser caches    %d Chromium + %d Firefox entries, %zu of them media\n", kEntriesPerBrowser,
         kEntriesPerBrowser, media);
  printf("refresh alone     median %.1f ms (%zu listed)\n", aloneMs, listedAlone);
  printf("refresh beside    median %.1f ms (%zu listed)\n", besideMs, listedBeside);
  printf("browsers read     median %.1f ms (on their own thread during the refresh)\n", Median(readTimes));
  printf("ratio             %.2f over %d runs each (target <= 1.5)\n", besideMs / aloneMs, options.Runs);
  return besideMs <= 1.5 * aloneMs ? 0 : 2;
}

}  // namespace
}  // namespace tavikon

int main(int argc, char** argv) {
  tavikon::TOptions options;
  if (!tavikon::ParseOptions(argc, argv, options)) {
    fprintf(stderr, "usage: bench_browser_scan CONTAINER [--library PATH] [--runs N]\n");
    return 64;
  }
  return tavikon::Run(options);
}
