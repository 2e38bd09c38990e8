// Real entries cut short, half written, flipped or lying about their sizes:
// each is skipped or read only as far as it holds, without an error, and the
// other entries are listed as before.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "CacheFixture.h"
#include "TempFolder.h"

namespace tavikon::browsercache::testing {
namespace {

namespace fs = std::filesystem;
using urlcache::testing::TTempFolder;

// Goes from the highest byte down, so 78 56 34 12 gives 0x12345678. The cast to uint8_t keeps a
// byte of 0x80 or more from being sign-extended over the bits already gathered.
uint32_t Little32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// Overwrites `width` bytes in place and never grows the string, so they must already exist.
// 0x7FFFFFF0 with width 4 is written as F0 FF FF 7F.
void PutLittle(std::string& bytes, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Firefox's numbers are big-endian: 99 is written as 00 00 00 63.
void PutBig32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (3 - i)));
}

// Where things are in a Chromium entry's files.
size_t KeyEnd(const std::string& file) { return 24 + Little32(file, 12); }
// Works back from the end of the file: a 24-byte end record, a 32-byte hash before it when flag 2
// is set, then stream 0 itself. In a 10000-byte file with the flag set and a stream size of 500,
// end0 is 9976 and stream 0 starts at 9976 - 32 - 500 = 9444. The end record must still be intact,
// so call this before changing it.
size_t Stream0At(const std::string& streams) {
  const size_t end0 = streams.size() - 24;
  const size_t sha = (Little32(streams, end0 + 8) & 2) ? 32 : 0;
  return end0 - sha - Little32(streams, end0 + 16);
}

// Where things are in a Firefox entry: its metadata, and its header after
// the chunk hashes.
size_t MetadataAt(const std::string& file) {
  size_t at = 0;
  for (int i = 0; i < 4; ++i) at = (at << 8) | static_cast<uint8_t>(file[file.size() - 4 + i]);
  return at;
}
// Skips a 4-byte hash and 2 bytes for each 256 KiB chunk of the body, the last chunk counting even
// when partly filled. The body starts at 0, so the metadata's offset is also the body's size:
// 600000 bytes make 3 chunks, and the header is at 600000 + 4 + 6 = 600010.
size_t FirefoxHeaderAt(const std::string& file) {
  const size_t at = MetadataAt(file);
  return at + 4 + 2 * ((at + 262143) / 262144);
}

// One way to damage an entry. Change edits the file's bytes in memory, and Outcome is what the
// next listing must make of the entry: left out, or listed with part of its body or with none.
struct TDamage {
  const char* Name;
  const char* Path;     // the entry damaged
  const char* Suffix;   // which of its files
  std::function<void(std::string&)> Change;
  enum { Skipped, ListedShorter, ListedEmpty, Listed } Outcome;
};

// The minimum keeps resize from padding a shorter file with NUL bytes.
void Cut(std::string& bytes, size_t size) { bytes.resize(std::min(bytes.size(), size)); }

// In `_0`, the end record of stream 1 lies in the 24 bytes just before stream 0. In `_s`, the
// first range's header starts where the key ends, with its offset at +8 and its length at +16.
// Lengths are found from the file itself, so the rows hold for entries of other sizes. The +36 in
// the header lines row is 4 + 4 + 4 bytes and three 8-byte times.
const TDamage kChromiumDamage[] = {
    {"being written: only header and key", "/clip.flv", "_0", [](std::string& f) { Cut(f, KeyEnd(f)); },
     TDamage::Skipped},
    {"being written: body without end records", "/clip.flv", "_0", [](std::string& f) { Cut(f, KeyEnd(f) + 5000); },
     TDamage::Skipped},
    {"cut inside stream 0's end record", "/clip.flv", "_0", [](std::string& f) { Cut(f, f.size() - 10); },
     TDamage::Skipped},
    {"stream 0's end record flipped", "/clip.flv", "_0", [](std::string& f) { f[f.size() - 24] ^= 1; },
     TDamage::Skipped},
    {"stream 1's end record flipped", "/clip.flv", "_0", [](std::string& f) { f[Stream0At(f) - 24] ^= 1; },
     TDamage::Skipped},
    {"stream 0 larger than the file", "/clip.flv", "_0",
     [](std::string& f) { PutLittle(f, f.size() - 8, 0x7FFFFFF0, 4); }, TDamage::Skipped},
    {"key longer than the file", "/clip.flv", "_0", [](std::string& f) { PutLittle(f, 12, 0xFFFFFFFF, 4); },
     TDamage::Skipped},
    {"response info longer than stream 0", "/clip.flv", "_0",
     [](std::string& f) { PutLittle(f, Stream0At(f), 0xFFFFFF00, 4); }, TDamage::Skipped},
    {"header lines longer than the response info", "/clip.flv", "_0",
     // after the pickle's size, flags, extra flags and three times
     [](std::string& f) { PutLittle(f, Stream0At(f) + 36, 0x7FFFFFFF, 4); }, TDamage::Skipped},
    {"ranges of another key", "/long.mp4", "_s", [](std::string& f) { f[KeyEnd(f) - 1] ^= 1; }, TDamage::Skipped},
    {"range header flipped", "/long.mp4", "_s", [](std::string& f) { f[KeyEnd(f)] ^= 1; }, TDamage::Skipped},
    {"last range still arriving", "/long.mp4", "_s", [](std::string& f) { Cut(f, f.size() - 1000); },
     TDamage::ListedShorter},
    {"first range longer than the file", "/long.mp4", "_s",
     [](std::string& f) { PutLittle(f, KeyEnd(f) + 16, 1ull << 40, 8); }, TDamage::ListedEmpty},
    {"first range not at the start", "/long.mp4", "_s", [](std::string& f) { PutLittle(f, KeyEnd(f) + 8, 1, 8); },
     TDamage::ListedEmpty},
    {"range at an offset past any file", "/long.mp4", "_s",
     [](std::string& f) { PutLittle(f, KeyEnd(f) + 8, ~0ull, 8); }, TDamage::ListedEmpty},
};

// The last 8 bytes are the version copy and the metadata offset, so f.size() - 9 is the NUL that
// ends the last element, and inserting at f.size() - 8 appends an element. Such an insertion
// leaves the stored offset right, since the metadata still starts at the same place. The explicit
// lengths 32 and 22 are needed because the text holds NUL bytes: "alt-data" and its NUL take 9,
// the value and its NUL 23 or 13.
const TDamage kFirefoxDamage[] = {
    {"being written: ends in 0xFF", "/clip.flv", "", [](std::string& f) { f.replace(f.size() - 8, 8, 8, '\xFF'); },
     TDamage::Skipped},
    {"metadata offset past the end", "/clip.flv", "",
     [](std::string& f) { PutBig32(f, f.size() - 4, static_cast<uint32_t>(f.size())); }, TDamage::Skipped},
    {"metadata offset inside the metadata", "/clip.flv", "",
     [](std::string& f) { PutBig32(f, f.size() - 4, static_cast<uint32_t>(f.size() - 40)); }, TDamage::Skipped},
    {"cut short", "/clip.flv", "", [](std::string& f) { Cut(f, f.size() - 20); }, TDamage::Skipped},
    {"key longer than the metadata", "/clip.flv", "",
     [](std::string& f) { PutBig32(f, FirefoxHeaderAt(f) + 24, 0x00FFFFFF); }, TDamage::Skipped},
    {"encrypted", "/clip.flv", "", [](std::string& f) { f[f.size() - 4] |= '\x80'; }, TDamage::Skipped},
    {"unknown version", "/clip.flv", "", [](std::string& f) { PutBig32(f, FirefoxHeaderAt(f), 99); },
     TDamage::Skipped},
    {"last element without its end", "/clip.flv", "", [](std::string& f) { f[f.size() - 9] = 'x'; },
     TDamage::Skipped},
    {"alternative data after the first 1000 bytes", "/clip.flv", "",
     [](std::string& f) { f.insert(f.size() - 8, std::string("alt-data\0" "1;1000,text/javascript\0", 32)); },
     TDamage::ListedShorter},
    {"alternative data past the body", "/clip.flv", "",
     [](std::string& f) { f.insert(f.size() - 8, std::string("alt-data\0" "1;99999999,x\0", 22)); },
     TDamage::Skipped},
};

class DamagedCacheTest : public ::testing::TestWithParam<EBrowserKind> {};

// Each case starts from a fresh copy, so damage does not add up. The listing made before the
// change gives both the file to damage and the sizes and paths to compare with afterwards.
TEST_P(DamagedCacheTest, SkipsOrShortensOnlyTheDamagedEntry) {
  const EBrowserKind kind = GetParam();
  // The tables are arrays of different lengths, so both are copied into vectors to give the
  // conditional one type.
  const auto& cases = kind == EBrowserKind::Chromium ? std::vector<TDamage>(std::begin(kChromiumDamage), std::end(kChromiumDamage))
                                                     : std::vector<TDamage>(std::begin(kFirefoxDamage), std::end(kFirefoxDamage));
  for (const TDamage& damage : cases) {
    SCOPED_TRACE(damage.Name);
    TTempFolder folder;
    const std::string cache = folder / "cache";
    CopyCache(kind, cache);
    const auto intact = ByPath(ListCache(kind, cache));
    const TBrowserCacheEntry& target = intact.at(damage.Path);
    const std::string file = FileOf(target, damage.Suffix);
    std::string bytes = ReadBytes(file);
    damage.Change(bytes);
    WriteBytes(file, bytes);

    auto listed = ByPath(ListCache(kind, cache));
    const auto found = listed.find(damage.Path);
    if (damage.Outcome == TDamage::Skipped) {
      EXPECT_EQ(found, listed.end());
    } else {
      // Stops here when the entry is missing, because the lines below dereference `found`.
      ASSERT_NE(found, listed.end());
      EXPECT_FALSE(found->second.Whole);
      if (damage.Outcome == TDamage::ListedEmpty) {
        EXPECT_EQ(found->second.BodySize, 0u);
      }
      if (damage.Outcome == TDamage::ListedShorter) {
        EXPECT_GT(found->second.BodySize, 0u);
        EXPECT_LT(found->second.BodySize, target.BodySize);
      }
      // What is left still comes out as the server sent it.
      std::string error;
      // An entry listed with no body must still copy without error, giving an empty file that
      // matches a prefix of length 0. The folder is new for each case, so no earlier "body" is in
      // the way.
      ASSERT_TRUE(CopyBrowserCacheBody(found->second, folder / "body", &error)) << error;
      const std::string body = ReadBytes(folder / "body");
      const std::string served = ReadBytes(DataPath("served") + damage.Path);
      EXPECT_EQ(body, served.substr(0, body.size()));
      listed.erase(found);
    }
    // Every other entry is as it was.
    for (const auto& [path, entry] : intact) {
      if (path != damage.Path) {
        EXPECT_EQ(listed.count(path), 1u) << path;
      }
    }
  }
}

// Things that are not entry files, under entry files' names: a link to an
// entry elsewhere, a pipe nobody writes, a folder.
TEST_P(DamagedCacheTest, SkipsWhatIsNotAnEntryFile) {
  // Plants three entries that only look right by name and expects the number listed to stay the
  // same.
  const EBrowserKind kind = GetParam();
  TTempFolder folder;
  const std::string cache = folder / "cache";
  CopyCache(kind, cache);
  const size_t count = ListCache(kind, cache).size();
  const std::string files = kind == EBrowserKind::Chromium ? cache : cache + "/entries";
  // The names have the length of real ones, 16 digits and "_0" for Chromium and 40 digits for
  // Firefox, so that they cannot be passed over for their length alone.
  auto name = [&](char last) {
    return files + "/" + (kind == EBrowserKind::Chromium ? std::string("00000000000000a") + last + "_0"
                                                         : std::string(39, '0') + last);
  };
  // The link leads to a good entry outside the copied cache: if it were followed, the count would
  // rise by one.
  const std::string real = FileOf(ByPath(ListCache(kind, DataPath(FolderOf(kind)))).at("/clip.flv"), "");
  fs::create_symlink(real, name('1'));
  // Opening a pipe that has no writer blocks unless O_NONBLOCK is given, so a wrong open shows up
  // as a test that hangs.
  ASSERT_EQ(mkfifo(name('2').c_str(), 0600), 0);
  fs::create_directory(name('3'));
  EXPECT_EQ(ListCache(kind, cache).size(), count);
}

INSTANTIATE_TEST_SUITE_P(Browsers, DamagedCacheTest, ::testing::Values(EBrowserKind::Chromium, EBrowserKind::Firefox),
                         [](const auto& info) { return std::string(FolderOf(info.param)); });

}  // namespace
}  // namespace tavikon::browsercache::testing
