// Two writer processes and a reader at once: the file lock keeps every
// record the reader sees whole.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Files.h"
#include "Msiecf.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

// A header text that names its URL several times over, so a record is
// several blocks long and a torn one could not pass for whole.
std::string HeaderFor(const std::string& url) {
  std::string header;
  for (int i = 0; i < 8; ++i) header += "X-Source: " + url + "\r\n";
  return header;
}

std::string UrlFor(int writer, int i) {
  return "http://w" + std::to_string(writer) + ".example.com/videos/" + std::to_string(i) + "/clip.flv?session=" +
         std::string(40 + i % 60, 'q');
}

// One writer: commits its URLs, deleting every third one again.
int RunWriter(int writer, int count, const std::string& source) {
  for (int i = 0; i < count; ++i) {
    std::string url = UrlFor(writer, i), header = HeaderFor(url);
    if (!CommitUrlCacheEntryA(url.c_str(), source.c_str(), {}, {}, 0, header.data(), DWORD(header.size()), nullptr,
                              nullptr))
      return 1;
    if (i % 3 == 2 && !DeleteUrlCacheEntryA(UrlFor(writer, i - 1).c_str())) return 2;
  }
  return 0;
}

TEST(ConcurrencyTest, ReaderNeverSeesAHalfWrittenRecord) {
  TTempFolder container, sources;
  std::string source = sources / "body";
  const std::string body(3000, 'v');
  WriteFile(source, body);
  setenv("TAVIKON_URLCACHE", container.Path().c_str(), 1);
  constexpr int Count = 300;

  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) _exit(RunWriter(w, Count, source));
  }
  int listings = 0, running = 2;
  int status[2] = {-1, -1};
  size_t seen = 0;
  while (running > 0 || listings == 0) {
    for (const auto& e : ListEntries(nullptr, 0)) {
      ASSERT_EQ(e.HeaderInfo, HeaderFor(e.Url));
      ASSERT_EQ(e.Size, body.size()) << e.Url;
      ASSERT_NE(e.LocalFileName.find("/clip["), std::string::npos) << e.LocalFileName;
      ++seen;
    }
    ++listings;
    running = 0;
    for (int w = 0; w < 2; ++w) {
      if (status[w] == -1 && waitpid(writers[w], &status[w], WNOHANG) == 0) status[w] = -1;
      running += status[w] == -1;
    }
  }
  for (int w = 0; w < 2; ++w) EXPECT_TRUE(WIFEXITED(status[w]) && WEXITSTATUS(status[w]) == 0) << status[w];
  EXPECT_GT(listings, 1);
  EXPECT_GT(seen, 0u);
  EXPECT_EQ(ListEntries(nullptr, 0).size(), size_t(2 * (Count - Count / 3)));
  EXPECT_EQ(RunMsiecfExport(container / "index.dat").ExitCode, 0);
}

}  // namespace
}  // namespace tavikon::urlcache::testing
