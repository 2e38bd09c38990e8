/*
 * Turns arbitrary bytes into the files of one cache entry, then lists the folder, copies out each
 * body found and asks for the folder's kind. Results and errors are dropped, as the run only has
 * to get through. File names are fixed, so calls sharing a folder overwrite each other's entry.
 */
#include "Workout.h"

#include <filesystem>
#include <fstream>

#include "browsercache/BrowserCacheEntry.h"

namespace tavikon::browsercache::testing {

namespace {

namespace fs = std::filesystem;

// Truncates, so a shorter input keeps no tail of the last one.
void Put(const fs::path& path, const uint8_t* data, size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
}

// Copies every listed body out and throws the copy away.
void CopyEach(const std::vector<TBrowserCacheEntry>& entries, const fs::path& folder) {
  const fs::path out = folder / "copied-body";
  for (const TBrowserCacheEntry& entry : entries) {
    std::string error;
    CopyBrowserCacheBody(entry, out.string(), &error);
    std::error_code ignored;
    fs::remove(out, ignored);
  }
}

}  // namespace

std::string ChromiumWorkoutInput(const std::string& streams, const std::string& sparse) {
  std::string input;
  // Only 16 bits of the length are kept, so streams may hold at most 65535 bytes.
  input += static_cast<char>(streams.size() & 0xFF);
  input += static_cast<char>((streams.size() >> 8) & 0xFF);
  return input + streams + sparse;
}

void WorkOutChromiumEntry(const uint8_t* data, size_t size, const std::string& folder) {
  if (size < 2) return;
  // A count beyond the input is cut: 10 bytes announcing 300 put 8 in _0 and leave no _s.
  const size_t streamsSize = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  const fs::path base = fs::path(folder) / "0123456789abcdef";
  std::error_code ignored;
  // An earlier call's _s would otherwise join this entry when the input has none.
  fs::remove(base.string() + "_s", ignored);
  Put(base.string() + "_0", data + 2, streamsSize);
  if (size - 2 > streamsSize) Put(base.string() + "_s", data + 2 + streamsSize, size - 2 - streamsSize);
  CopyEach(ListChromiumCache(folder), folder);
  DetectBrowserCache(folder);
}

void WorkOutFirefoxEntry(const uint8_t* data, size_t size, const std::string& folder) {
  const fs::path entries = fs::path(folder) / "entries";
  std::error_code ignored;
  fs::create_directories(entries, ignored);
  Put(entries / "0123456789ABCDEF0123456789ABCDEF01234567", data, size);
  CopyEach(ListFirefoxCache(folder), folder);
  DetectBrowserCache(folder);
}

}  // namespace tavikon::browsercache::testing
