#include "browsercache/FirefoxCache2.h"

#include <algorithm>
#include <charconv>

#include "browsercache/ByteOrder.h"
#include "browsercache/HttpResponseHead.h"

namespace tavikon::browsercache {

namespace {

constexpr uint64_t kChunkSize = 256 * 1024;  // one 16-bit hash per chunk of body
constexpr uint64_t kHeaderSize = 32;  // version, fetch count, last fetched, last modified, frecency, expiry, key size, flags
constexpr uint32_t kOldestVersion = 3;
constexpr uint32_t kNewestVersion = 4;
constexpr uint32_t kFirstVersionWithTrailer = 4;
constexpr uint32_t kEncryptedFlag = 0x80000000u;
// Bounds on the metadata of a real entry, so a hostile file cannot make us
// allocate its claims.
constexpr uint64_t kMaxMetadataSize = 16 << 20;
// What a listing reads at the end of a file: the metadata of most entries.
constexpr uint64_t kMetadataRead = 8192;

// "1;<offset>,<type>": the body ends where the alternative data begins.
std::optional<uint64_t> AltDataOffset(std::string_view value) {
  if (value.substr(0, 2) != "1;") return std::nullopt;
  value.remove_prefix(2);
  uint64_t offset = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), offset);
  if (error != std::errc() || end == value.data() + value.size() || *end != ',') return std::nullopt;
  return offset;
}

// The end of the file: the metadata's offset, after a copy of the format
// version in newer files. The version's low byte is never 0, and the byte
// before a lone offset always is (the metadata's last element ends there).
struct TTrailer {
  uint64_t MetadataAt = 0;
  uint64_t Size = 0;
};

std::optional<TTrailer> ReadTrailer(const TReadOnlyFile& file) {
  std::string words;
  if (file.Size() < 8 || !file.ReadAt(file.Size() - 8, 8, words)) return std::nullopt;
  const uint32_t version = LoadBig<uint32_t>(words, 0);
  const uint32_t offset = LoadBig<uint32_t>(words, 4);
  if (version < kFirstVersionWithTrailer || version > kNewestVersion) return TTrailer{offset, 4};
  // Encrypted bodies (private windows) cannot be read back.
  if (offset & kEncryptedFlag) return std::nullopt;
  return TTrailer{offset, 8};
}

}  // namespace

bool IsFirefoxCacheFolder(const std::string& folder) {
  struct stat status {};
  return lstat((folder + "/entries").c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::string> FirefoxKeyUrl(const std::string& key) {
  size_t at = 0;
  while (at < key.size() && key[at] != ':') {
    // A tag runs to the next single comma.
    size_t comma = key.find(',', at);
    while (comma != std::string::npos && comma + 1 < key.size() && key[comma + 1] == ',')
      comma = key.find(',', comma + 2);
    if (comma == std::string::npos) return std::nullopt;
    at = comma + 1;
  }
  if (at >= key.size() || key.find("://", at + 1) == std::string::npos) return std::nullopt;
  return key.substr(at + 1);
}

std::optional<TBrowserCacheEntry> ReadFirefoxEntry(const TReadOnlyFile& file) {
  const uint64_t size = file.Size();
  const auto trailer = ReadTrailer(file);
  if (!trailer) return std::nullopt;
  const uint64_t metadataAt = trailer->MetadataAt;
  const uint64_t metadataEnd = size - trailer->Size;
  const uint64_t chunks = (metadataAt + kChunkSize - 1) / kChunkSize;
  const uint64_t headerAt = 4 + 2 * chunks;
  if (metadataAt > metadataEnd || metadataEnd - metadataAt < headerAt + kHeaderSize ||
      metadataEnd - metadataAt > kMaxMetadataSize)
    return std::nullopt;
  std::string metadata;
  if (!file.ReadAt(metadataAt, metadataEnd - metadataAt, metadata)) return std::nullopt;
  const std::string_view view = metadata;

  const uint32_t version = LoadBig<uint32_t>(view, headerAt);
  if (version < kOldestVersion || version > kNewestVersion) return std::nullopt;
  const uint32_t lastFetched = LoadBig<uint32_t>(view, headerAt + 8);
  const uint64_t keySize = LoadBig<uint32_t>(view, headerAt + 24);
  const uint64_t keyAt = headerAt + kHeaderSize;
  if (keySize >= view.size() - keyAt || view[keyAt + keySize] != '\0') return std::nullopt;
  const auto url = FirefoxKeyUrl(std::string(view.substr(keyAt, keySize)));
  if (!url) return std::nullopt;

  // name\0value\0 pairs to the end of the metadata.
  std::string_view elements = view.substr(keyAt + keySize + 1);
  std::optional<std::string_view> responseHead;
  uint64_t bodySize = metadataAt;
  while (!elements.empty()) {
    const size_t nameEnd = elements.find('\0');
    if (nameEnd == std::string_view::npos) return std::nullopt;
    const size_t valueEnd = elements.find('\0', nameEnd + 1);
    if (valueEnd == std::string_view::npos) return std::nullopt;
    const std::string_view name = elements.substr(0, nameEnd);
    const std::string_view value = elements.substr(nameEnd + 1, valueEnd - nameEnd - 1);
    if (name == "response-head") responseHead = value;
    if (name == "alt-data") {
      const auto altAt = AltDataOffset(value);
      if (!altAt || *altAt > metadataAt) return std::nullopt;
      bodySize = *altAt;
    }
    elements.remove_prefix(valueEnd + 1);
  }
  if (!responseHead) return std::nullopt;
  const auto head = ParseHttpResponseHead(*responseHead);
  if (!head) return std::nullopt;

  TBrowserCacheEntry entry;
  entry.Kind = EBrowserKind::Firefox;
  entry.Url = *url;
  // Entries never fetched from the cache have no time of their own.
  entry.LastUsed = lastFetched ? lastFetched : file.StateWhenOpened().st_mtim.tv_sec;
  if (!DescribeBody(*head, bodySize, entry)) return std::nullopt;
  return entry;
}

}  // namespace tavikon::browsercache

namespace tavikon {

std::vector<TBrowserCacheEntry> ListFirefoxCache(const std::string& folder) {
  using namespace browsercache;
  std::vector<TBrowserCacheEntry> entries;
  const std::string entriesFolder = folder + "/entries";
  std::vector<std::string> names;
  for (const std::string& name : FolderNames(entriesFolder))
    if (name.size() == 40 && name.find_first_not_of("0123456789ABCDEF") == std::string::npos) names.push_back(name);
  for (const std::string& name : names) {
    const std::string path = entriesFolder + "/" + name;
    TReadOnlyFile file;
    if (!file.Open(path)) continue;
    file.KeepTail(kMetadataRead);
    auto entry = ReadFirefoxEntry(file);
    if (!entry) continue;
    entry->Files.push_back(path);
    entries.push_back(std::move(*entry));
  }
  return entries;
}

}  // namespace tavikon
