// Internet Explorer hashes a URL without one trailing "/". Entries for such
// URLs are found wherever they were written: by Internet Explorer, by this
// library, or by an earlier build of it that hashed the whole URL (whose
// entry moves to Internet Explorer's slot when it is next written).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Files.h"
#include "HashTable.h"
#include "IndexBytes.h"
#include "Msiecf.h"
#include "TempFolder.h"
#include "Workout.h"

namespace tavikon::urlcache::testing {
namespace {

namespace fs = std::filesystem;

// The trace in the last test prints these as numbers, from 0 for InternetExplorer to 2 for
// Library.
enum class TWriter { InternetExplorer, EarlierBuild, Library };

// A URL record as Internet Explorer wrote it into a real container, and
// where: slot key 0xCADEA6C0 in bucket 8.
const std::string IeUrl = "http://pricelist.skype.com/destinations/1.0/US/EUR/en/xml/";
// The low six bits of a hash choose one of 64 buckets and the rest form the key, so these two
// together stand for the hash 0xCADEA6C8.
constexpr uint32_t IeKey = 0xCADEA6C0, IeBucket = 8;
// Between these offsets lie 164 - 104 = 60 bytes for the URL and its zeros; IeUrl takes 58 of
// them.
constexpr size_t IeUrlAt = 0x68, IeFileNameAt = 164;

// An unrelated entry that has to survive every replacement and deletion. Committing it in SetUp
// also creates the index.dat that the tests then edit.
const std::string Kept = "http://other.example/keep.flv";

class TrailingSlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TAVIKON_URLCACHE", FContainer.Path().c_str(), 1);
    Commit(Kept, "kept body");
  }

  void Commit(const std::string& url, const std::string& body) {
    WriteFile(FSources / "body", body);
    ASSERT_TRUE(CommitUrlCacheEntryA(url.c_str(), (FSources / "body").c_str(), {}, {}, 0, nullptr, 0, nullptr,
                                     nullptr))
        << url << ": " << GetLastError();
  }

  // Puts an entry for url in the container as writer would have.
  void Write(const std::string& url, TWriter writer) {
    // A Library entry is just this commit. An EarlierBuild entry is committed too and then has its
    // slot moved, while an InternetExplorer entry is made entirely by editing the index.
    if (writer != TWriter::InternetExplorer) Commit(url, "first body");
    if (writer == TWriter::Library) return;
    std::string bytes = ReadFile(FContainer / "index.dat");
    if (writer == TWriter::InternetExplorer) {
      std::string record = ReadFile(std::string(TAVIKON_IE_CACHES) + "/ie-url-record-trailing-slash.bin");
      ASSERT_EQ(record.size(), 384u);
      ASSERT_EQ(record.c_str() + IeUrlAt, IeUrl);
      ASSERT_LT(url.size(), IeFileNameAt - IeUrlAt);
      // The whole field is replaced, padded with zeros, so the record keeps its length and the
      // file name its offset, and nothing of the old URL is left. For "/" that is one character
      // and 59 zeros; the check above guarantees at least one zero.
      record.replace(IeUrlAt, IeFileNameAt - IeUrlAt, url + std::string(IeFileNameAt - IeUrlAt - url.size(), '\0'));
      uint32_t hash = UrlHash(url);
      ASSERT_TRUE(PlaceRecord(bytes, record, hash % 64, hash & ~63u));
    } else {
      // An earlier build put it in the slot of the whole URL's hash.
      auto slots = FilledSlots(bytes);
      auto ours = std::find_if(slots.begin(), slots.end(), [&](const TSlotAt& s) { return s.Url == url; });
      ASSERT_NE(ours, slots.end());
      // The record itself stays in place and only its slot changes: both words of the current one
      // are overwritten, then the same target is entered under the whole URL's hash.
      SetU32(bytes, ours->Offset, 3);
      SetU32(bytes, ours->Offset + 4, 3);
      uint32_t whole = WholeUrlHash(url);
      ASSERT_TRUE(PutSlot(bytes, whole % 64, whole & ~63u, ours->Target));
    }
    WriteFile(FContainer / "index.dat", bytes);
  }

  // Counting instead of searching shows an entry that is reachable twice as 2.
  size_t Listed(const std::string& url) {
    auto listed = ListEntries(nullptr, 0);
    return size_t(std::count_if(listed.begin(), listed.end(), [&](const TListedEntry& e) { return e.Url == url; }));
  }

  TTempFolder FContainer;
  TTempFolder FSources;
};

TEST_F(TrailingSlashTest, InternetExplorersRecordLiesInTheSlotOfItsUrlWithoutTheSlash) {
  EXPECT_EQ(UrlHash(IeUrl) % 64, IeBucket);
  EXPECT_EQ(UrlHash(IeUrl) & ~63u, IeKey);
  EXPECT_EQ(UrlHash("http://www.example.com/"), UrlHash("http://www.example.com"));
  // Just one slash is dropped, so "com//" hashes like "com/" taken whole. A URL that is nothing
  // but "/" keeps it.
  EXPECT_EQ(UrlHash("http://www.example.com//"), WholeUrlHash("http://www.example.com/"));
  EXPECT_EQ(UrlHash("/"), WholeUrlHash("/"));
}

TEST_F(TrailingSlashTest, RecordAsInternetExplorerPlacedItIsDeleted) {
  std::string bytes = ReadFile(FContainer / "index.dat");
  // The bucket and key are the recorded constants, not values computed with UrlHash as in Write,
  // so the library must arrive at Internet Explorer's slot by itself.
  ASSERT_TRUE(PlaceRecord(bytes, ReadFile(std::string(TAVIKON_IE_CACHES) + "/ie-url-record-trailing-slash.bin"),
                          IeBucket, IeKey));
  WriteFile(FContainer / "index.dat", bytes);
  ASSERT_EQ(Listed(IeUrl), 1u);
  EXPECT_TRUE(DeleteUrlCacheEntryA(IeUrl.c_str())) << GetLastError();
  EXPECT_EQ(Listed(IeUrl), 0u);
}

TEST_F(TrailingSlashTest, EntriesEndingInASlashAreFoundReplacedAndDeletedWhoeverWroteThem) {
  // Besides the real URL these cover a double slash, of which one remains, a lone slash, which is
  // kept, and a slash after a file name and a further segment.
  const std::string urls[] = {IeUrl, "http://v.example.com/a//", "/", "http://v.example.com/clip.flv/END/"};
  // All 24 combinations share one container. Each round ends by deleting its entry, so the next
  // one starts with Kept alone.
  for (TWriter writer : {TWriter::InternetExplorer, TWriter::EarlierBuild, TWriter::Library}) {
    for (const std::string& url : urls) {
      for (bool replaceFirst : {false, true}) {
        SCOPED_TRACE(url + " written by " + std::to_string(int(writer)) + (replaceFirst ? ", replaced" : ""));
        // A failed ASSERT inside Write returns only from Write; this wrapper ends the test as
        // well.
        ASSERT_NO_FATAL_FAILURE(Write(url, writer));
        ASSERT_EQ(Listed(url), 1u);
        if (replaceFirst) {
          Commit(url, "second body");
          auto listed = ListEntries(nullptr, 0);
          auto entry = std::find_if(listed.begin(), listed.end(), [&](const TListedEntry& e) { return e.Url == url; });
          ASSERT_NE(entry, listed.end());
          EXPECT_EQ(ReadFile(entry->LocalFileName), "second body");
          EXPECT_EQ(Listed(url), 1u);
          TExport exported = RunMsiecfExport(FContainer / "index.dat");
          EXPECT_EQ(std::count_if(exported.Records.begin(), exported.Records.end(),
                                  [&](const TExportedRecord& r) { return r.Location == url; }),
                    1);
          // Now in Internet Explorer's slot, and in no other.
          auto slots = FilledSlots(ReadFile(FContainer / "index.dat"));
          std::vector<TSlotAt> named;
          std::copy_if(slots.begin(), slots.end(), std::back_inserter(named),
                       [&](const TSlotAt& s) { return s.Url == url; });
          ASSERT_EQ(named.size(), 1u);
          EXPECT_EQ(named[0].Bucket, UrlHash(url) % 64);
          // The low six bits of the stored key are left out of the comparison; the bucket check
          // above already covers those bits of the hash.
          EXPECT_EQ(named[0].Key & ~63u, UrlHash(url) & ~63u);
        }
        // In the rounds without a replacement, this delete has to find the entry in the slot its
        // writer chose.
        EXPECT_TRUE(DeleteUrlCacheEntryA(url.c_str())) << GetLastError();
        EXPECT_EQ(Listed(url), 0u);
        // A second delete must find nothing, which shows that no other slot still leads to the
        // entry.
        EXPECT_FALSE(DeleteUrlCacheEntryA(url.c_str()));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(Listed(Kept), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace tavikon::urlcache::testing
