#include "capture/StreamPiece.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tavikon {
namespace {

// The most boxes or elements looked at on one level: real files reach what
// decides long before; past it, the bytes are no piece.
constexpr int kMaxChildren = 4096;
constexpr size_t kTsPacket = 188;

constexpr uint32_t FourCc(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint8_t(name[3]);
}

uint64_t BigEndian(const char* bytes, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value = value << 8 | uint8_t(bytes[i]);
  return value;
}

// One MP4 box lying within [at, end).
struct TBox {
  uint32_t Type = 0;
  uint64_t Payload = 0;
  uint64_t End = 0;
};

bool ReadBox(const TReadAt& readAt, uint64_t at, uint64_t end, TBox& box) {
  char header[16];
  if (at >= end || end - at < 8) return false;
  const size_t got = readAt(at, header, size_t(std::min<uint64_t>(sizeof header, end - at)));
  if (got < 8) return false;
  uint64_t size = BigEndian(header, 4);
  uint64_t headerSize = 8;
  if (size == 1) {
    if (got < 16) return false;
    size = BigEndian(header + 8, 8);
    headerSize = 16;
  } else if (size == 0) {
    size = end - at;  // to the end of what holds it
  }
  if (size < headerSize || size > end - at) return false;
  box = {uint32_t(BigEndian(header + 4, 4)), at + headerSize, at + size};
  return true;
}

// Calls `visit` for each box of [from, end) until it returns false; false
// when a box is malformed or there are too many to look at.
template <typename TVisit>
bool ForEachBox(const TReadAt& readAt, uint64_t from, uint64_t end, TVisit visit) {
  int count = 0;
  for (uint64_t at = from; at < end; ++count) {
    TBox box;
    if (count == kMaxChildren || !ReadBox(readAt, at, end, box)) return false;
    if (!visit(box)) return true;
    at = box.End;
  }
  return true;
}

// An init segment: ftyp and a moov with mvex, and not one sample (no mdat,
// no moof) anywhere.
bool IsMp4WithoutSamples(uint64_t size, const TReadAt& readAt) {
  TBox first;
  if (!ReadBox(readAt, 0, size, first) || (first.Type != FourCc("ftyp") && first.Type != FourCc("moov")))
    return false;
  bool fragmented = false, samples = false;
  const bool whole = ForEachBox(readAt, 0, size, [&](const TBox& box) {
    if (box.Type == FourCc("mdat") || box.Type == FourCc("moof")) samples = true;
    if (box.Type == FourCc("moov"))
      ForEachBox(readAt, box.Payload, box.End, [&](const TBox& child) {
        fragmented = fragmented || child.Type == FourCc("mvex");
        return !fragmented;
      });
    return !samples;
  });
  return whole && fragmented && !samples;
}

// One EBML element lying within [at, end); its size is unknown (~0) when
// the file says so.
struct TElement {
  uint64_t Id = 0;
  uint64_t Payload = 0;
  uint64_t Size = 0;
};
constexpr uint64_t kUnknownSize = ~uint64_t{0};
constexpr uint64_t kEbmlId = 0x1A45DFA3, kSegmentId = 0x18538067, kClusterId = 0x1F43B675;

// An EBML variable-length number of at most `most` bytes at bytes[at].
bool ReadVint(const char* bytes, size_t got, size_t at, size_t most, bool keepMarker, uint64_t& value,
              size_t& length) {
  if (at >= got) return false;
  const uint8_t first = uint8_t(bytes[at]);
  length = 1;
  while (length <= most && !(first & (0x80 >> (length - 1)))) ++length;
  if (length > most || at + length > got) return false;
  value = BigEndian(bytes + at, length);
  if (!keepMarker) value &= (uint64_t{1} << (7 * length)) - 1;
  return true;
}

bool ReadElement(const TReadAt& readAt, uint64_t at, uint64_t end, TElement& element) {
  char header[12];
  if (at >= end) return false;
  const size_t got = readAt(at, header, size_t(std::min<uint64_t>(sizeof header, end - at)));
  size_t idLength = 0, sizeLength = 0;
  uint64_t size = 0;
  if (!ReadVint(header, got, 0, 4, true, element.Id, idLength) ||
      !ReadVint(header, got, idLength, 8, false, size, sizeLength))
    return false;
  element.Payload = at + idLength + sizeLength;
  element.Size = size == (uint64_t{1} << (7 * sizeLength)) - 1 ? kUnknownSize : size;
  return element.Payload <= end;
}

// A WebM init segment: the EBML header and a Segment that holds no Cluster
// in the bytes there are.
bool IsWebmWithoutClusters(uint64_t size, const TReadAt& readAt) {
  TElement header, segment;
  if (!ReadElement(readAt, 0, size, header) || header.Id != kEbmlId || header.Size == kUnknownSize ||
      header.Size > size - header.Payload ||
      !ReadElement(readAt, header.Payload + header.Size, size, segment) || segment.Id != kSegmentId)
    return false;
  const uint64_t end = segment.Size == kUnknownSize ? size : std::min(size, segment.Payload + segment.Size);
  uint64_t at = segment.Payload;
  for (int count = 0; at < end; ++count) {
    TElement child;
    // A child of unknown size cannot be stepped over: what follows is unknown.
    if (count == kMaxChildren || !ReadElement(readAt, at, end, child) || child.Id == kClusterId ||
        child.Size == kUnknownSize || child.Size > end - child.Payload)
      return false;
    at = child.Payload + child.Size;
  }
  return true;
}

bool IsTransportStream(std::string_view head) {
  const size_t packets = std::min<size_t>(head.size() / kTsPacket, 5);
  if (packets < 2) return false;
  for (size_t i = 0; i < packets; ++i)
    if (head[i * kTsPacket] != 0x47) return false;
  return true;
}

}  // namespace

bool BeginsAsStreamPiece(std::string_view head) {
  if (head.size() >= 8) {
    const uint32_t type = uint32_t(BigEndian(head.data() + 4, 4));
    const uint64_t size = BigEndian(head.data(), 4);
    if ((size == 0 || size == 1 || size >= 8) &&
        (type == FourCc("styp") || type == FourCc("moof") || type == FourCc("sidx") || type == FourCc("emsg")))
      return true;
  }
  if (head.size() >= 4 && BigEndian(head.data(), 4) == kClusterId) return true;
  return IsTransportStream(head);
}

bool IsStreamPiece(uint64_t size, const TReadAt& readAt) {
  std::string head(size_t(std::min<uint64_t>(size, kStreamPieceHead)), '\0');
  head.resize(readAt(0, head.data(), head.size()));
  return BeginsAsStreamPiece(head) || IsMp4WithoutSamples(size, readAt) || IsWebmWithoutClusters(size, readAt);
}

namespace {

// Calls `judge` with the size of the regular file at `path` and a reader
// of it; false when it cannot be opened.
bool JudgeFile(const std::string& path, const std::function<bool(uint64_t, const TReadAt&)>& judge) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (file < 0) return false;
  const bool verdict = fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                       judge(uint64_t(status.st_size), [file](uint64_t offset, char* to, size_t size) {
                         size_t got = 0;
                         while (got < size) {
                           const ssize_t n = pread(file, to + got, size - got, off_t(offset + got));
                           if (n < 0 && errno == EINTR) continue;
                           if (n <= 0) break;
                           got += size_t(n);
                         }
                         return got;
                       });
  close(file);
  return verdict;
}

}  // namespace

bool IsStreamPieceFile(const std::string& path) { return JudgeFile(path, IsStreamPiece); }

bool FileBeginsAsStreamPiece(const std::string& path) {
  return JudgeFile(path, [](uint64_t size, const TReadAt& readAt) {
    std::string head(kStreamPieceHead, '\0');
    return size >= kStreamPieceHead && readAt(0, head.data(), head.size()) == head.size() &&
           BeginsAsStreamPiece(head);
  });
}

}  // namespace tavikon
