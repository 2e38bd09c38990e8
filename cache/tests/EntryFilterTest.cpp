// Which cache entries the list page shows.

#include <gtest/gtest.h>

#include <functional>

#include "cache/EntryFilter.h"
#include "platform/Error.h"

namespace tavikon {
namespace {

// Starts from the program's default settings and lets the case change only what it is about. The
// null check is needed because calling an empty std::function throws std::bad_function_call.
TFilterSettings Settings(const std::function<void(TFilterSettings&)>& change = nullptr) {
  TFilterSettings settings;  // as the program starts: every video type, get_video, no size filter
  if (change) change(settings);
  return settings;
}

// The default size of 100000 bytes lies above the 50000 that the size cases test, so an entry
// fails on size only where a case gives a smaller one. The default URL holds no "get_video", so a
// match on that can come only from the file name.
TEntryInfo Entry(const std::string& localFileName, uint64_t size = 100000,
                 const std::string& url = "http://v.example.com/a") {
  TEntryInfo entry;
  entry.LocalFileName = localFileName;
  entry.Size = size;
  entry.SourceUrlName = url;
  return entry;
}

// The cases pin down how the rules combine: an entry needs a listed extension and, with the size
// filter on, enough bytes, while a get_video file name is enough by itself. That is why "get_video
// beats the size" passes with 10 bytes where a.flv fails with 49999. Only the last part of the
// path counts, neither its folders nor the URL.
TEST(ScanFilter, ListsTheChosenTypeBigEnoughFilesAndGetVideoNames) {
  struct Case { const char* what; TFilterSettings settings; TEntryInfo entry; bool listed; };
  const auto allTypes = [](TFilterSettings& s) { s.AllTypes = true; s.Extension = "*"; };
  const auto mp3 = [](TFilterSettings& s) { s.Extension = "mp3"; };
  const auto flv = [](TFilterSettings& s) { s.Extension = "flv"; };
  const auto noYouTube = [](TFilterSettings& s) { s.YouTubeFilterOn = false; };
  // Leaves MinimumSizeKb at its default. The cases at 49999 and 50000 bytes show that this default
  // is 50 and that a KB counts as 1000 bytes here, not 1024: with 1024 the limit would be 51200
  // and the 50000-byte file would fail.
  const auto size50 = [](TFilterSettings& s) { s.SizeFilterOn = true; };
  // A minimum of -1 means -1000 bytes, which even an empty file exceeds. The comparison has to be
  // signed: taken as unsigned, -1000 would become a huge limit and the zero-byte case would fail.
  const auto sizeMinus1 = [](TFilterSettings& s) { s.SizeFilterOn = true; s.MinimumSizeKb = "-1"; };
  const auto sizeEmpty = [](TFilterSettings& s) { s.SizeFilterOn = true; s.MinimumSizeKb = ""; };
  for (const Case& c : std::initializer_list<Case>{
           {"extension in any case", Settings(), Entry("/c/AB/CLIP[1].FLV"), true},
           {"only the last extension", Settings(), Entry("/c/AB/clip[1].flv.tmp"), false},
           {"no extension", Settings(), Entry("/c/AB/clip[1]"), false},
           {"dot in a folder name", Settings(), Entry("/c/v.flv/clip"), false},
           // What the window keeps shows at start: recordings and followed
           // videos (MP4, WebM, Matroska) and media fetched whole.
           {"recording, MP4", Settings(), Entry("/c/AB/some title[1].mp4"), true},
           {"recording, WebM", Settings(), Entry("/c/AB/some title(2)[1].webm"), true},
           {"recording, Matroska", Settings(), Entry("/c/AB/some title[1].mkv"), true},
           {"fetched WMV", Settings(), Entry("/c/AB/movie[1].WMV"), true},
           {"fetched audio", Settings(), Entry("/c/AB/song[1].m4a"), true},
           {"fetched MP3", Settings(), Entry("/c/AB/song[1].mp3"), true},
           {"fetched Ogg", Settings(), Entry("/c/AB/song[1].ogg"), true},
           {"Flash is a type of its own", Settings(), Entry("/c/AB/game[1].swf"), false},
           {"a page", Settings(), Entry("/c/AB/index[1].htm"), false},
           {"an image", Settings(), Entry("/c/AB/photo[1].jpg"), false},
           {"part of a listed name", Settings(), Entry("/c/AB/a[1].mp"), false},
           {"listed names run together", Settings(), Entry("/c/AB/a[1].flvf4v"), false},
           {"a partial file", Settings(), Entry("/c/AB/a[1].mp4.part"), false},
           {"FLV alone", Settings(flv), Entry("/c/AB/clip[1].flv"), true},
           {"FLV alone leaves MP4 out", Settings(flv), Entry("/c/AB/clip[1].mp4"), false},
           {"another type", Settings(mp3), Entry("/c/AB/song[1].MP3"), true},
           {"another type leaves FLV out", Settings(mp3), Entry("/c/AB/clip[1].flv"), false},
           {"all types", Settings(allTypes), Entry("/c/AB/clip[1]"), true},
           {"all types, any extension", Settings(allTypes), Entry("/c/AB/a.txt"), true},
           {"get_video name", Settings(), Entry("/c/AB/get_video[1]"), true},
           {"GET_VIDEO name", Settings(), Entry("/c/AB/GET_VIDEO[2].txt"), true},
           {"get_video in the URL alone", Settings(), Entry("/c/AB/a.txt", 1, "http://y/get_video?x"), false},
           {"get_video in a folder name", Settings(), Entry("/c/get_video/a.txt"), false},
           {"get_video filter off", Settings(noYouTube), Entry("/c/AB/get_video[1]"), false},
           // Lower-casing never touches the second byte of a double-byte
           // character: here 0x81 0x47 is one character, and "ET_VIDEO" follows.
           {"capital as second byte", Settings(), Entry("/c/AB/\x81GET_VIDEO[1]"), false},
           {"capitals after a character", Settings(), Entry("/c/AB/\x81\x40GET_VIDEO[1]"), true},
           {"one byte short of 50000", Settings(size50), Entry("/c/AB/a.flv", 49999), false},
           {"exactly 50000", Settings(size50), Entry("/c/AB/a.flv", 50000), true},
           {"beyond 32 bits", Settings(size50), Entry("/c/AB/a.flv", uint64_t{1} << 40), true},
           {"big but wrong type", Settings(size50), Entry("/c/AB/a.txt", 60000), false},
           {"small video", Settings(size50), Entry("/c/AB/a.mp4", 49999), false},
           {"get_video beats the size", Settings(size50), Entry("/c/AB/get_video[1]", 10), true},
           {"negative minimum", Settings(sizeMinus1), Entry("/c/AB/a.flv", 0), true},
           {"empty minimum", Settings(sizeEmpty), Entry("/c/AB/a.flv", 0), true},
       }) {
    // Each case gets a filter of its own, built from its own settings, so no case depends on the
    // ones before it.
    TScanFilter filter(c.settings);
    EXPECT_EQ(filter.Passes(c.entry), c.listed) << c.what;
  }
}

// The minimum is read as its text with "000" appended and must then fit a signed 32-bit number.
// "2147483" becomes 2147483000, below the largest value 2147483647, and is accepted; "2147484"
// becomes 2147484000 and is refused. The negative side behaves alike, and a trailing blank or a
// hexadecimal prefix is refused too.
TEST(ScanFilter, MinimumSizeMustBeA32BitNumber) {
  struct Case { const char* minimum; bool valid; };
  for (const Case& c : std::initializer_list<Case>{
           {"2147483", true},    // 2147483000
           {"-2147483", true},
           {"+5", true},
           {"2147484", false},   // 2147484000 needs more than 31 bits
           {"-2147484", false},
           {"abc", false},
           {"5 ", false},
           {"0x1", false},
           {"-", true},          // "-000" is a number
       }) {
    // The size filter has to be on in every case, since the minimum takes part in the decision
    // only then.
    TFilterSettings settings = Settings([&](TFilterSettings& s) {
      s.SizeFilterOn = true;
      s.MinimumSizeKb = c.minimum;
    });
    // Built outside the EXPECT macros, so a constructor that threw would fail the test. A bad
    // minimum may be reported only when an entry is checked, which ListScanTest relies on as well.
    TScanFilter filter(settings);
    if (c.valid) {
      // Whether the entry is listed is left open on purpose: with "2147483" the 100000-byte entry
      // is far too small, yet the number is valid and nothing may be thrown. The .flv name is of a
      // listed type, so the answer depends on the size.
      EXPECT_NO_THROW(filter.Passes(Entry("/c/a.flv"))) << c.minimum;
    } else {
      EXPECT_THROW(filter.Passes(Entry("/c/a.flv")), TError) << c.minimum;
    }
  }
}

}  // namespace
}  // namespace tavikon
