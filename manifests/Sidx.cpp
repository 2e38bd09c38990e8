#include "manifests/Sidx.h"

namespace tavikon::follow {
namespace {

uint64_t BigEndian(std::string_view bytes, size_t at, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

TSidxRead Refused(std::string why) { return {false, "malformed index: " + why, {}}; }

// The first sidx box among the top-level boxes of bytes: where its body starts and ends.
bool FindSidx(std::string_view bytes, size_t& body, size_t& end) {
  size_t at = 0;
  while (bytes.size() - at >= 8) {
    uint64_t size = BigEndian(bytes, at, 4);
    size_t header = 8;
    if (size == 1) {
      if (bytes.size() - at < 16) return false;
      size = BigEndian(bytes, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = bytes.size() - at;  // to the end of the file, here of what was fetched
    }
    if (size < header || size > bytes.size() - at) return false;
    if (bytes.substr(at + 4, 4) == "sidx") {
      body = at + header;
      end = at + size;
      return true;
    }
    at += size;
  }
  return false;
}

}  // namespace

TSidxRead ReadSidx(std::string_view bytes, uint64_t rangeOffset, size_t maxSegments) {
  size_t at = 0, end = 0;
  if (!FindSidx(bytes, at, end)) return Refused("no sidx box");
  const std::string_view box = bytes.substr(0, end);
  if (end - at < 12) return Refused("sidx too short");
  const unsigned version = static_cast<uint8_t>(box[at]);
  const uint64_t timescale = BigEndian(box, at + 8, 4);
  at += 12;  // version, flags, reference_ID, timescale
  const size_t wide = version == 0 ? 4 : 8;
  if (end - at < 2 * wide + 4) return Refused("sidx too short");
  const uint64_t earliest = BigEndian(box, at, wide);
  const uint64_t firstOffset = BigEndian(box, at + wide, wide);
  const uint64_t count = BigEndian(box, at + 2 * wide + 2, 2);
  at += 2 * wide + 4;
  if (timescale == 0) return Refused("timescale 0");
  if (count > maxSegments) return {false, "too large (more than " + std::to_string(maxSegments) + " segments)", {}};
  if ((end - at) / 12 < count) return Refused("sidx shorter than its references");

  // Offsets count from the first byte after the sidx box, in the whole file.
  uint64_t offset = 0;
  if (__builtin_add_overflow(rangeOffset, uint64_t{end}, &offset) ||
      __builtin_add_overflow(offset, firstOffset, &offset))
    return Refused("offset past 2^64");
  TSidxRead read;
  read.Ok = true;
  uint64_t time = earliest;
  for (uint64_t i = 0; i < count; ++i, at += 12) {
    const uint64_t reference = BigEndian(box, at, 4);
    const uint64_t duration = BigEndian(box, at + 4, 4);
    if (reference >> 31) return Refused("an index of further indexes");
    const uint64_t size = reference & 0x7FFFFFFF;
    if (size == 0) return Refused("an empty segment");
    uint64_t next = 0;
    if (__builtin_add_overflow(offset, size, &next)) return Refused("offset past 2^64");
    read.Segments.push_back({TByteRange{offset, size}, static_cast<double>(time) / static_cast<double>(timescale),
                             static_cast<double>(duration) / static_cast<double>(timescale)});
    offset = next;
    if (__builtin_add_overflow(time, duration, &time)) return Refused("time past 2^64");
  }
  return read;
}

}  // namespace tavikon::follow
