#include "browsercache/ChromiumSimpleCache.h"

#include <algorithm>

#include "browsercache/ByteOrder.h"
#include "browsercache/HttpResponseHead.h"

namespace tavikon::browsercache {

namespace {

constexpr uint64_t kInitialMagic = 0xfcfb6d1ba7725c30ull;
constexpr uint64_t kEndMagic = 0xf4fa6f45970d41d8ull;
constexpr uint64_t kRangeMagic = 0xeb97bf016553676bull;
constexpr uint32_t kStreamsVersion = 5;
// Sparse files carry the cache's own version; these are the ones whose
// ranges read as below.
constexpr uint32_t kOldestSparseVersion = 7;
constexpr uint32_t kNewestSparseVersion = 9;

constexpr uint64_t kHeaderSize = 24;  // magic, version, key length, key hash, padding
constexpr uint64_t kEndSize = 24;     // magic, flags, crc32, stream size, padding
constexpr uint64_t kRangeHeaderSize = 32;  // magic, offset, length, crc32, padding
constexpr uint64_t kKeySha256Size = 32;
constexpr uint32_t kEndHasCrc = 1;
constexpr uint32_t kEndHasKeySha256 = 2;

// Bounds on what a real entry holds, so a hostile file cannot make us
// allocate its claims.
constexpr uint64_t kMaxKeySize = 1 << 20;
constexpr uint64_t kMaxResponseInfoSize = 16 << 20;
constexpr size_t kMaxRanges = 1 << 20;
// What a listing reads at each end of `_0`: a page for the header and key,
// two for the response info and end records of most entries.
constexpr uint64_t kHeadRead = 4096;
constexpr uint64_t kTailRead = 8192;
// What it reads at the start of `_s`: the header, key and first range header.
constexpr uint64_t kRangesHeadRead = 4096;

// The pickled response info: its flags and the raw header lines.
constexpr uint32_t kResponseInfoVersion = 3;
constexpr uint32_t kResponseInfoVersionMask = 0xFF;
constexpr uint32_t kTruncated = 1u << 12;
constexpr uint32_t kHasExtraFlags = 1u << 31;
constexpr uint32_t kExtraHasOriginalResponseTime = 1u << 2;
// The cache compressed the body itself: what is stored is not what the server sent.
constexpr uint32_t kExtraHasCacheCompressedBody = 1u << 4;

struct TResponseInfo {
  bool Truncated = false;
  std::string_view RawHeaders;
};

std::optional<TResponseInfo> ParseResponseInfo(std::string_view pickle) {
  if (pickle.size() < 4) return std::nullopt;
  const uint32_t payloadSize = LoadLittle<uint32_t>(pickle, 0);
  if (payloadSize > pickle.size() - 4) return std::nullopt;
  const std::string_view payload = pickle.substr(4, payloadSize);
  size_t at = 0;
  auto take = [&](size_t width) -> std::optional<size_t> {
    if (payload.size() - at < width) return std::nullopt;
    const size_t where = at;
    at += width;
    return where;
  };
  const auto flagsAt = take(4);
  if (!flagsAt) return std::nullopt;
  const uint32_t flags = LoadLittle<uint32_t>(payload, *flagsAt);
  if ((flags & kResponseInfoVersionMask) != kResponseInfoVersion) return std::nullopt;
  uint32_t extraFlags = 0;
  if (flags & kHasExtraFlags) {
    const auto extraAt = take(4);
    if (!extraAt) return std::nullopt;
    extraFlags = LoadLittle<uint32_t>(payload, *extraAt);
  }
  if (extraFlags & kExtraHasCacheCompressedBody) return std::nullopt;
  const size_t times = (extraFlags & kExtraHasOriginalResponseTime) ? 3 : 2;
  if (!take(8 * times)) return std::nullopt;
  const auto lengthAt = take(4);
  if (!lengthAt) return std::nullopt;
  const uint32_t length = LoadLittle<uint32_t>(payload, *lengthAt);
  if (length > payload.size() - at) return std::nullopt;
  return TResponseInfo{(flags & kTruncated) != 0, payload.substr(at, length)};
}

struct TFileHeader {
  uint32_t Version = 0;
  std::string Key;
};

std::optional<TFileHeader> ReadFileHeader(const TReadOnlyFile& file) {
  std::string header;
  if (!file.ReadAt(0, kHeaderSize, header) || LoadLittle<uint64_t>(header, 0) != kInitialMagic) return std::nullopt;
  TFileHeader result;
  result.Version = LoadLittle<uint32_t>(header, 8);
  const uint32_t keySize = LoadLittle<uint32_t>(header, 12);
  if (keySize == 0 || keySize > kMaxKeySize || !file.ReadAt(kHeaderSize, keySize, result.Key)) return std::nullopt;
  return result;
}

// Walks the range headers of `_s` by seeking from one to the next. A range
// whose data runs past the end of the file is still arriving and ends the
// walk.
std::optional<std::vector<TBodyPiece>> ReadRanges(const TReadOnlyFile& sparse, const std::string& key,
                                                  std::vector<uint64_t>& offsets) {
  const auto header = ReadFileHeader(sparse);
  if (!header || header->Key != key || header->Version < kOldestSparseVersion ||
      header->Version > kNewestSparseVersion)
    return std::nullopt;
  std::vector<TBodyPiece> ranges;
  uint64_t at = kHeaderSize + key.size();
  char bytes[kRangeHeaderSize];
  while (sparse.Size() - at >= kRangeHeaderSize && sparse.ReadAt(at, kRangeHeaderSize, bytes)) {
    const std::string_view range(bytes, kRangeHeaderSize);
    if (LoadLittle<uint64_t>(range, 0) != kRangeMagic) return std::nullopt;
    const uint64_t offset = LoadLittle<uint64_t>(range, 8);
    const uint64_t length = LoadLittle<uint64_t>(range, 16);
    const uint64_t data = at + kRangeHeaderSize;
    if (offset >> 62 || length > sparse.Size() - data) break;
    if (ranges.size() == kMaxRanges) return std::nullopt;
    ranges.push_back({data, length, LoadLittle<uint32_t>(range, 24)});
    offsets.push_back(offset);
    at = data + length;
  }
  return ranges;
}

// The pieces that make the body from offset 0 up to its first hole.
std::vector<TBodyPiece> PlayableBeginning(const std::vector<TBodyPiece>& ranges, const std::vector<uint64_t>& offsets,
                                          uint64_t& size) {
  std::vector<size_t> order(ranges.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
  std::vector<TBodyPiece> pieces;
  size = 0;
  for (size_t i : order) {
    if (offsets[i] > size) break;
    const uint64_t end = offsets[i] + ranges[i].Length;
    if (end <= size) continue;
    const uint64_t skip = size - offsets[i];
    TBodyPiece piece{ranges[i].FileOffset + skip, ranges[i].Length - skip, std::nullopt};
    if (skip == 0) piece.Crc = ranges[i].Crc;
    pieces.push_back(piece);
    size = end;
  }
  return pieces;
}

}  // namespace

bool IsChromiumCacheFolder(const std::string& folder) {
  TReadOnlyFile index;
  std::string magic;
  return index.Open(folder + "/index") && index.ReadAt(0, 8, magic) && LoadLittle<uint64_t>(magic, 0) == kInitialMagic;
}

std::optional<std::string> ChromiumKeyUrl(const std::string& key) {
  std::string_view url = key;
  const size_t blank = url.rfind(' ');
  if (blank != std::string_view::npos) {
    url.remove_prefix(blank + 1);
  } else {
    // The numbered prefix: "1/0/" (upload and flags), or "0/" in older caches.
    for (int part = 0; part < 2; ++part) {
      const size_t slash = url.find('/');
      if (slash == 0 || slash == std::string_view::npos ||
          url.substr(0, slash).find_first_not_of("0123456789") != std::string_view::npos)
        break;
      url.remove_prefix(slash + 1);
    }
  }
  const size_t scheme = url.find("://");
  if (scheme == 0 || scheme == std::string_view::npos) return std::nullopt;
  return std::string(url);
}

std::optional<TChromiumEntry> ReadChromiumEntry(const TReadOnlyFile& streams, const TReadOnlyFile* sparse) {
  const auto header = ReadFileHeader(streams);
  if (!header || header->Version != kStreamsVersion) return std::nullopt;
  const auto url = ChromiumKeyUrl(header->Key);
  if (!url) return std::nullopt;

  // From the end: stream 0's end record gives its size; stream 1's end
  // record lies just before stream 0. An entry being written has neither.
  const uint64_t size = streams.Size();
  const uint64_t bodyStart = kHeaderSize + header->Key.size();
  std::string end0;
  if (size < bodyStart + 2 * kEndSize || !streams.ReadAt(size - kEndSize, kEndSize, end0) ||
      LoadLittle<uint64_t>(end0, 0) != kEndMagic)
    return std::nullopt;
  const uint32_t flags0 = LoadLittle<uint32_t>(end0, 8);
  const uint64_t stream0Size = LoadLittle<uint32_t>(end0, 16);
  const uint64_t tail = stream0Size + ((flags0 & kEndHasKeySha256) ? kKeySha256Size : 0) + kEndSize;
  if (stream0Size > kMaxResponseInfoSize || size - bodyStart - kEndSize < tail) return std::nullopt;
  const uint64_t end1At = size - tail - kEndSize;
  std::string block;  // stream 1's end record and stream 0
  if (!streams.ReadAt(end1At, kEndSize + stream0Size, block) || LoadLittle<uint64_t>(block, 0) != kEndMagic)
    return std::nullopt;
  const auto info = ParseResponseInfo(std::string_view(block).substr(kEndSize));
  if (!info) return std::nullopt;
  const auto head = ParseHttpResponseHead(info->RawHeaders);
  if (!head) return std::nullopt;

  TChromiumEntry result;
  result.Entry.Kind = EBrowserKind::Chromium;
  result.Entry.Url = *url;
  const uint64_t bodySize = end1At - bodyStart;
  uint64_t playable = bodySize;
  if (bodySize > 0 || !sparse) {
    TBodyPiece piece{bodyStart, bodySize, std::nullopt};
    if (LoadLittle<uint32_t>(block, 8) & kEndHasCrc) piece.Crc = LoadLittle<uint32_t>(block, 12);
    if (bodySize > 0) result.Pieces.push_back(piece);
  } else {
    std::vector<uint64_t> offsets;
    const auto ranges = ReadRanges(*sparse, header->Key, offsets);
    if (!ranges) return std::nullopt;
    result.Sparse = true;
    result.Pieces = PlayableBeginning(*ranges, offsets, playable);
  }
  if (!DescribeBody(*head, playable, result.Entry)) return std::nullopt;
  // A sparse entry's headers describe the whole resource whatever arrived,
  // so only its ranges tell whether it is complete.
  if (info->Truncated || (result.Sparse && !head->FullLength)) result.Entry.Whole = false;
  return result;
}

namespace {

bool IsEntryFileName(const std::string& name, char stream) {
  if (name.size() != 18 || name[16] != '_' || name[17] != stream) return false;
  return name.find_first_not_of("0123456789abcdef") == 16;
}

int64_t LastUsed(const TReadOnlyFile& file) {
  const struct stat& status = file.StateWhenOpened();
  return std::max<int64_t>(status.st_atim.tv_sec, status.st_mtim.tv_sec);
}

}  // namespace

}  // namespace tavikon::browsercache

namespace tavikon {

std::vector<TBrowserCacheEntry> ListChromiumCache(const std::string& folder) {
  using namespace browsercache;
  std::vector<TBrowserCacheEntry> entries;
  std::vector<std::string> names;
  std::vector<std::string> others;  // names of `_1` and `_s` files, sorted below
  for (const std::string& name : FolderNames(folder)) {
    if (IsEntryFileName(name, '0')) names.push_back(name.substr(0, 16));
    else if (IsEntryFileName(name, '1') || IsEntryFileName(name, 's')) others.push_back(name);
  }
  std::sort(others.begin(), others.end());
  auto has = [&](const std::string& name) { return std::binary_search(others.begin(), others.end(), name); };

  for (const std::string& hash : names) {
    const std::string base = folder + "/" + hash;
    TReadOnlyFile streams, sparse;
    if (!streams.Open(base + "_0")) continue;
    // Header and key at the start, response and end records at the end.
    streams.KeepHead(kHeadRead);
    streams.KeepTail(kTailRead);
    const bool hasSparse = has(hash + "_s") && sparse.Open(base + "_s");
    if (hasSparse) sparse.KeepHead(kRangesHeadRead);
    auto entry = ReadChromiumEntry(streams, hasSparse ? &sparse : nullptr);
    if (!entry) continue;
    entry->Entry.Files.push_back(base + "_0");
    if (has(hash + "_1")) entry->Entry.Files.push_back(base + "_1");
    if (has(hash + "_s")) entry->Entry.Files.push_back(base + "_s");
    entry->Entry.LastUsed = std::max(LastUsed(streams), hasSparse ? LastUsed(sparse) : 0);
    entries.push_back(std::move(entry->Entry));
  }
  return entries;
}

}  // namespace tavikon
