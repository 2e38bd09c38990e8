// A process killed at any point of a commit leaves a container that both
// readers read cleanly, with every earlier entry and the new one either
// whole or not there. The kill switch between the library's writes
// (TAVIKON_URLCACHE_KILL_AT) stops a child process at each point in turn.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "Files.h"
#include "HashTable.h"
#include "IndexBytes.h"
#include "Msiecf.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

namespace fs = std::filesystem;

constexpr int EarlierCount = 6;

// Ending in "/": an earlier build put such a URL in another slot.
std::string EarlierUrl(int i) { return "http://e.example.com/" + std::to_string(i) + "/clip/"; }
std::string EarlierBody(int i) { return std::string(3000, char('a' + i)); }
std::string HeaderFor(const std::string& url, size_t padding = 0) {
  return "HTTP/1.1 200 OK\r\nX-Url: " + url + "\r\nX-Pad: " + std::string(padding, 'p') + "\r\n\r\n";
}

struct TCrashCase {
  const char* Name;
  std::string Url;        // the URL committed by the process that is killed
  size_t HeaderPadding;   // a large header text makes the index grow
  uint64_t CacheLimit;    // written into the container first; 0 keeps the default
  bool EarlierSlot = false;  // the replaced entry lies where an earlier build put it
};

void PrintTo(const TCrashCase& c, std::ostream* out) { *out << c.Name; }

const TCrashCase CrashCases[] = {
    {"new entry", "http://n.example.com/new.flv", 0, 0},
    {"replaced entry", EarlierUrl(2), 0, 0},
    {"index grows", "http://n.example.com/big.flv", 24000, 0},
    {"cache trimmed", "http://n.example.com/trim.flv", 0, 4 * 3000},
    {"replaced entry moves to its slot", EarlierUrl(2), 0, 0, true},
};

const std::string NewBody(3000, 'N');

// The earlier entries, committed in order (so the first is the least
// recently accessed), and the body the killed process commits.
void MakeTemplate(const TTempFolder& container, const TTempFolder& sources, const TCrashCase& c) {
  setenv("TAVIKON_URLCACHE", container.Path().c_str(), 1);
  for (int i = 0; i < EarlierCount; ++i) {
    std::string source = sources / ("earlier" + std::to_string(i));
    WriteFile(source, EarlierBody(i));
    std::string url = EarlierUrl(i), header = HeaderFor(url);
    ASSERT_TRUE(CommitUrlCacheEntryA(url.c_str(), source.c_str(), {}, {}, 0, header.data(), DWORD(header.size()),
                                     nullptr, nullptr));
  }
  WriteFile(sources / "new", NewBody);
  if (c.CacheLimit) WriteCacheLimit(container / "index.dat", c.CacheLimit);
  if (c.EarlierSlot) {
    // Moved to the slot of the whole URL's hash, as an earlier build hashed it.
    std::string bytes = ReadFile(container / "index.dat");
    auto slots = FilledSlots(bytes);
    auto slot = std::find_if(slots.begin(), slots.end(), [&](const TSlotAt& s) { return s.Url == c.Url; });
    ASSERT_NE(slot, slots.end());
    SetU32(bytes, slot->Offset, 3);
    SetU32(bytes, slot->Offset + 4, 3);
    uint32_t whole = WholeUrlHash(c.Url);
    ASSERT_NE(whole % 64, slot->Bucket);
    ASSERT_TRUE(PutSlot(bytes, whole % 64, whole & ~63u, slot->Target));
    WriteFile(container / "index.dat", bytes);
  }
}

// Commits in a child process that is killed at the given point. True when
// the kill came; false when the commit ended before reaching that point.
bool CommitKilledAt(long point, const std::string& folder, const std::string& source, const TCrashCase& c) {
  pid_t child = fork();
  if (child == 0) {
    setenv("TAVIKON_URLCACHE", folder.c_str(), 1);
    setenv("TAVIKON_URLCACHE_KILL_AT", std::to_string(point).c_str(), 1);
    std::string header = HeaderFor(c.Url, c.HeaderPadding);
    bool done = CommitUrlCacheEntryA(c.Url.c_str(), source.c_str(), {}, {}, 0, header.data(), DWORD(header.size()),
                                     nullptr, nullptr);
    _exit(done ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    return true;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the commit failed";
  return false;
}

void ExpectSoundContainer(const std::string& folder, const TCrashCase& c, bool finished) {
  setenv("TAVIKON_URLCACHE", folder.c_str(), 1);
  TExport exported = RunMsiecfExport(folder + "/index.dat");
  ASSERT_EQ(exported.ExitCode, 0) << exported.Output;
  auto listed = ListEntries(nullptr, 0);
  // msiecfexport lists what this library lists; only a process killed while
  // replacing an entry may leave it the old record beside the new.
  std::multiset<std::string> extra;
  for (const auto& r : exported.Records) extra.insert(r.Location);
  for (const auto& e : listed) {
    auto at = extra.find(e.Url);
    ASSERT_NE(at, extra.end()) << e.Url << " not in msiecfexport's list";
    extra.erase(at);
  }
  EXPECT_TRUE(extra.empty() || (extra.size() == 1 && *extra.begin() == c.Url && c.Url.rfind("http://e.", 0) == 0))
      << *extra.begin();
  auto find = [&](const std::string& url) {
    std::vector<TListedEntry> found;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(found), [&](const auto& e) { return e.Url == url; });
    EXPECT_LE(found.size(), 1u) << url;
    return found;
  };
  // The new entry, whole or not there (a replaced one is the old or the new).
  auto added = find(c.Url);
  bool replacing = c.Url.rfind("http://e.", 0) == 0;
  if (!added.empty()) {
    std::string body = ReadFile(added[0].LocalFileName);
    bool isNew = added[0].HeaderInfo == HeaderFor(c.Url, c.HeaderPadding) && body == NewBody;
    bool isOld = replacing && added[0].HeaderInfo == HeaderFor(c.Url) && body == EarlierBody(2);
    EXPECT_TRUE(isNew || isOld) << c.Url;
  }
  EXPECT_TRUE(!finished || (!added.empty() && ReadFile(added[0].LocalFileName) == NewBody));
  EXPECT_TRUE(!added.empty() || !replacing);
  // Earlier entries: all there and whole, unless the trim took the oldest.
  bool gone = false;
  for (int i = EarlierCount - 1; i >= 0; --i) {
    if (EarlierUrl(i) == c.Url) continue;
    auto earlier = find(EarlierUrl(i));
    if (earlier.empty()) {
      EXPECT_TRUE(c.CacheLimit) << EarlierUrl(i) << " lost";
      gone = true;
      continue;
    }
    EXPECT_FALSE(gone) << EarlierUrl(i) << " kept while a more recent entry went";
    EXPECT_EQ(earlier[0].HeaderInfo, HeaderFor(EarlierUrl(i)));
    EXPECT_EQ(ReadFile(earlier[0].LocalFileName), EarlierBody(i)) << earlier[0].LocalFileName;
  }
  // And the container takes the next commit, the first this process makes
  // to it: what the killed writer left is taken back then (files once they
  // are an hour old), and nothing else.
  const auto hoursAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.is_regular_file()) fs::last_write_time(item.path(), hoursAgo);
  }
  std::string url = "http://after.example.com/x.flv";
  ASSERT_TRUE(CommitUrlCacheEntryA(url.c_str(), nullptr, {}, {}, 0, nullptr, 0, nullptr, nullptr)) << GetLastError();
  EXPECT_EQ(find(url).size(), 0u);  // the listing above predates it
  TExport after = RunMsiecfExport(folder + "/index.dat");
  EXPECT_EQ(after.ExitCode, 0);
  auto relisted = ListEntries(nullptr, 0);
  // A trim the killed writer did not finish may take the oldest now.
  if (!c.CacheLimit) {
    EXPECT_EQ(relisted.size(), listed.size() + 1);
  }
  EXPECT_EQ(after.Records.size(), relisted.size()) << "a record no slot names is left";
  std::string index = ReadFile(folder + "/index.dat");
  EXPECT_EQ(UsedBlocks(index), ReachedBlocks(index)) << "blocks no record reaches are left";
  std::set<std::string> named;
  for (const auto& e : relisted) {
    if (e.LocalFileName.empty()) continue;
    named.insert(e.LocalFileName);
    EXPECT_TRUE(fs::exists(e.LocalFileName)) << e.LocalFileName;
  }
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.is_regular_file() && item.path().filename() != "index.dat") {
      EXPECT_EQ(named.count(item.path().string()), 1u) << item.path() << " is left over";
    }
  }
}

class CrashTest : public ::testing::TestWithParam<TCrashCase> {};

TEST_P(CrashTest, KilledAtAnyPointLeavesEveryEntryWholeOrAbsent) {
  const TCrashCase& c = GetParam();
  TTempFolder original, sources;
  ASSERT_NO_FATAL_FAILURE(MakeTemplate(original, sources, c));
  long point = 1;
  for (bool killed = true; killed; ++point) {
    SCOPED_TRACE("killed at point " + std::to_string(point));
    TTempFolder copy;
    fs::copy(original.Path(), copy.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    killed = CommitKilledAt(point, copy.Path(), sources / "new", c);
    ExpectSoundContainer(copy.Path(), c, !killed);
    if (HasFatalFailure() || point > 500) break;
  }
  EXPECT_GT(point, 4) << "the commit passed too few points to test anything";
}

INSTANTIATE_TEST_SUITE_P(Commits, CrashTest, ::testing::ValuesIn(CrashCases),
                         [](const auto& info) {
                           std::string name = info.param.Name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
}  // namespace tavikon::urlcache::testing
