// Damaged and truncated containers: nothing crashes or hangs, the records
// that still check out are listed, and nothing outside the container is
// ever deleted.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "Files.h"
#include "IndexBytes.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

namespace fs = std::filesystem;

const std::string A = "http://a.example/one.flv", B = "http://b.example/two.flv", C = "http://c.example/three.flv";

// Where things are in the base container, read the simple way.
struct TLayout {
  // File offset of the hash table; the damage cases reach the table's block count at +4 from here
  // and its link to the next table at +8.
  uint32_t HashTable = 0;
  // The offsets in both maps count from the start of the file.
  std::map<std::string, uint32_t> Record;  // by URL
  std::map<std::string, uint32_t> Slot;    // by URL
  std::string LastRecord;                  // the URL whose record lies last in the file
};

// Reads a single hash table and follows no link to a further one, which is enough for three
// entries. It checks no bounds, so give it the undamaged bytes.
TLayout ReadLayout(const std::string& bytes) {
  TLayout layout;
  layout.HashTable = GetU32(bytes, 32);
  // Slots are 8 bytes each behind a 16 byte table head, so slot 2 lies at HashTable + 32.
  for (uint32_t i = 0; i < 448; ++i) {
    uint32_t slot = layout.HashTable + 16 + 8 * i;
    // A first word of 1 or 3 means that the slot leads to no record, so its second word must not
    // be followed.
    if (GetU32(bytes, slot) == 1 || GetU32(bytes, slot) == 3) continue;
    uint32_t record = GetU32(bytes, slot + 4);
    // The URL's offset at +52 counts from the record's start, and the string ends at its NUL.
    std::string url = bytes.c_str() + record + GetU32(bytes, record + 52);
    layout.Record[url] = record;
    layout.Slot[url] = slot;
    // Slots come in table order, not in file order, hence the comparison. A truncation can then
    // hit the last record and leave the others whole.
    if (layout.LastRecord.empty() || record > layout.Record[layout.LastRecord]) layout.LastRecord = url;
  }
  return layout;
}

// One way to spoil an index and the URLs that must survive it. Damage changes the bytes in place;
// StillListed works from the layout of the undamaged bytes, so it can name a URL known only at run
// time, such as the last record's.
struct TDamageCase {
  const char* Name;
  std::function<void(std::string& bytes, const TLayout& at)> Damage;
  std::function<std::set<std::string>(const TLayout& at)> StillListed;
};

// Takes a layout it does not need, so that the table can name it directly as a StillListed.
std::set<std::string> All(const TLayout&) { return {A, B, C}; }
std::set<std::string> None(const TLayout&) { return {}; }
std::set<std::string> AllBut(const TLayout& at, const std::string& url) {
  std::set<std::string> urls = All(at);
  urls.erase(url);
  return urls;
}
std::set<std::string> AllButA(const TLayout& at) { return AllBut(at, A); }

// Within a record, +4 counts blocks of 128 bytes, +52, +60 and +76 hold the offsets of URL, file
// name and extension, +56 the folder index and +72 the header text's length. The folder count is
// at 72 in the file, with 12 byte folder entries from 76, each name at +4. A broken chain link
// costs no entry, as all three lie in the first table; a broken table head costs them all.
const TDamageCase DamageCases[] = {
    {"bad signature", [](std::string& b, const TLayout&) { b[0] = 'X'; }, None},
    {"empty file", [](std::string& b, const TLayout&) { b.clear(); }, None},
    {"cut inside the header", [](std::string& b, const TLayout&) { b.resize(50); }, None},
    {"cut inside the folder table", [](std::string& b, const TLayout&) { b.resize(90); }, None},
    {"cut before the hash table", [](std::string& b, const TLayout& at) { b.resize(at.HashTable); }, None},
    {"cut inside the hash table", [](std::string& b, const TLayout& at) { b.resize(at.HashTable + 1000); }, None},
    {"cut inside the last record",
     [](std::string& b, const TLayout& at) { b.resize(at.Record.at(at.LastRecord) + 64); },
     [](const TLayout& at) { return AllBut(at, at.LastRecord); }},
    {"hash chain loops back to itself",
     [](std::string& b, const TLayout& at) { SetU32(b, at.HashTable + 8, at.HashTable); }, All},
    {"hash chain leads outside the file",
     [](std::string& b, const TLayout& at) { SetU32(b, at.HashTable + 8, 0x7fffff80); }, All},
    {"hash table block count huge",
     [](std::string& b, const TLayout& at) { SetU32(b, at.HashTable + 4, 0xffffffff); }, None},
    {"slot points outside the file",
     [](std::string& b, const TLayout& at) { SetU32(b, at.Slot.at(A) + 4, 0x10000000); }, AllButA},
    {"slot points into the middle of a record",
     [](std::string& b, const TLayout& at) { SetU32(b, at.Slot.at(A) + 4, at.Record.at(A) + 8); }, AllButA},
    {"slot points at the hash table",
     [](std::string& b, const TLayout& at) { SetU32(b, at.Slot.at(A) + 4, at.HashTable); }, AllButA},
    {"record block count 0", [](std::string& b, const TLayout& at) { SetU32(b, at.Record.at(A) + 4, 0); }, AllButA},
    {"record block count huge",
     [](std::string& b, const TLayout& at) { SetU32(b, at.Record.at(A) + 4, 0xffffffff); }, AllButA},
    {"URL offset past the record",
     [](std::string& b, const TLayout& at) { SetU32(b, at.Record.at(A) + 52, 0x10000); }, AllButA},
    {"URL offset inside the fixed fields",
     [](std::string& b, const TLayout& at) { SetU32(b, at.Record.at(A) + 52, 8); }, AllButA},
    {"file name offset past the record",
     [](std::string& b, const TLayout& at) { SetU32(b, at.Record.at(A) + 60, 0xfffffff0); }, AllButA},
    {"header text longer than the record",
     [](std::string& b, const TLayout& at) { SetU32(b, at.Record.at(A) + 72, 0x7fffffff); }, AllButA},
    {"URL without its NUL",
     [](std::string& b, const TLayout& at) {
       // Fills from the URL to the record's last byte, so a search for the NUL must stop at the
       // record's end. A record of 3 blocks gives a size of 384. Whatever is stored behind the URL
       // is overwritten too.
       uint32_t record = at.Record.at(A), size = GetU32(b, record + 4) * 128;
       for (uint32_t i = GetU32(b, record + 52); i < size; ++i) b[record + i] = 'x';
     },
     AllButA},
    {"extension without its NUL",
     [](std::string& b, const TLayout& at) {
       // The same fill, from the extension on; it relies on SetUp committing with an extension.
       uint32_t record = at.Record.at(A), size = GetU32(b, record + 4) * 128;
       for (uint32_t i = GetU32(b, record + 76); i < size; ++i) b[record + i] = 'x';
     },
     AllButA},
    {"cache folder index past the table",
     [](std::string& b, const TLayout& at) { b[at.Record.at(A) + 56] = 31; }, AllButA},
    {"folder count far too large",
     [](std::string& b, const TLayout&) { SetU32(b, 72, 0xffffffff); }, All},
    {"file name climbs out of its folder",
     [](std::string& b, const TLayout& at) {
       uint32_t name = at.Record.at(A) + GetU32(b, at.Record.at(A) + 60);
       // The explicit length 5 keeps the closing NUL in the string. Replacing 5 bytes by 5 leaves
       // the later offsets as they were.
       b.replace(name, 5, std::string("../x\0", 5));
     },
     AllButA},
    {"folder name climbs out of the container",
     [](std::string& b, const TLayout& at) {
       // Unsigned, so that a high index cannot turn negative. For folder 2 the name lies at 76 +
       // 24 + 4 = 104, and the new name fills its 8 bytes exactly. B and C are expected to stay,
       // so they must lie in other folders than A's.
       uint8_t folder = uint8_t(b[at.Record.at(A) + 56]);
       b.replace(76 + 12 * folder + 4, 8, "../../..");
     },
     [](const TLayout& at) {
       // Every entry in A's folder goes with it.
       return AllButA(at);
     }},
};

// Commits A, B and C to a new container before each test and keeps the index bytes; the tests
// damage copies of those bytes in folders of their own.
class CorruptContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TTempFolder sources;
    std::string source = sources / "body";
    WriteFile(source, "body");
    setenv("TAVIKON_URLCACHE", FBase.Path().c_str(), 1);
    // The header text is 19 bytes long without its NUL: 15 characters and two line ends.
    for (const auto& url : {A, B, C})
      ASSERT_TRUE(CommitUrlCacheEntryA(url.c_str(), source.c_str(), {}, {}, 0, "HTTP/1.1 200 OK\r\n\r\n", 19,
                                       "flv", nullptr));
    FBytes = ReadFile(FBase / "index.dat");
  }

  TTempFolder FBase;
  std::string FBytes;
};

TEST_F(CorruptContainerTest, ListsWhatStillChecksOut) {
  TLayout layout = ReadLayout(FBytes);
  // The cases look URLs up with at(), which throws for one that the layout lacks.
  ASSERT_EQ(layout.Record.size(), 3u);
  for (const auto& c : DamageCases) {
    SCOPED_TRACE(c.Name);
    TTempFolder folder;
    std::string bytes = FBytes;
    c.Damage(bytes, layout);
    // The index alone goes into the new folder, without the cached files, so the expected lists
    // must hold with those files absent.
    WriteFile(folder / "index.dat", bytes);
    setenv("TAVIKON_URLCACHE", folder.Path().c_str(), 1);
    std::set<std::string> listed;
    for (const auto& e : ListEntries(nullptr, 0)) listed.insert(e.Url);
    EXPECT_EQ(listed, c.StillListed(layout));
    // Deleting is refused or done, never a crash; whatever was listed and
    // deleted is gone afterwards.
    for (const auto& url : {A, B, C}) DeleteUrlCacheEntryA(url.c_str());
    // What is left after the deletes must have been in the first listing: deleting may not bring
    // up an entry that was not listed before.
    for (const auto& e : ListEntries(nullptr, 0)) EXPECT_EQ(listed.count(e.Url), 1u) << e.Url;
  }
}

// Aims A's record at two files outside its cache folder, once through the file name and once
// through the folder name, and expects both deletes to be refused.
TEST_F(CorruptContainerTest, NeverDeletesOutsideTheContainer) {
  TLayout layout = ReadLayout(FBytes);
  TTempFolder root;
  std::string container = root / "Content.IE5";
  fs::create_directories(container);
  // The cache folders exist, so a path through them would resolve.
  for (uint32_t i = 0; i < GetU32(FBytes, 72); ++i) fs::create_directories(container + "/" + FBytes.substr(80 + 12 * i, 8));
  // This file is the target of the ".." folder name: Content.IE5/../precious. The one inside the
  // container is the target of the file name: Content.IE5/<folder>/../precious.
  WriteFile(root / "precious", "keep me");
  WriteFile(container + "/precious", "keep me too");
  // A's file name and its folder's name both point at the files above.
  std::string bytes = FBytes;
  uint32_t record = layout.Record.at(A);
  uint32_t name = record + GetU32(bytes, record + 60);
  // 11 characters and the NUL make 12 bytes.
  bytes.replace(name, 12, std::string("../precious\0", 12));
  uint8_t folder = uint8_t(bytes[record + 56]);
  std::string bytes2 = FBytes;
  // Two dots and six NULs fill the 8 byte name field, so nothing of the old folder name remains.
  bytes2.replace(76 + 12 * folder + 4, 8, std::string("..\0\0\0\0\0\0", 8));
  uint32_t name2 = record + GetU32(bytes2, record + 60);
  bytes2.replace(name2, 9, std::string("precious\0", 9));
  for (const std::string& damaged : {bytes, bytes2}) {
    WriteFile(container + "/index.dat", damaged);
    setenv("TAVIKON_URLCACHE", container.c_str(), 1);
    EXPECT_FALSE(DeleteUrlCacheEntryA(A.c_str()));
  }
  // Checked after both deletes, as each damaged index aims at a different one of the two files.
  EXPECT_EQ(ReadFile(root / "precious"), "keep me");
  EXPECT_EQ(ReadFile(container + "/precious"), "keep me too");
}

}  // namespace
}  // namespace tavikon::urlcache::testing
