#include "streams/Segments.h"

#include <functional>
#include <string_view>

namespace tavikon::streams {
namespace {

// Init segments with the same digest and size that are compared byte for
// byte before a new one is taken as different: a page that makes digests
// collide on purpose costs a few comparisons, never one per init segment.
constexpr size_t MaxComparedInits = 4;

uint64_t InitKey(const std::string& bytes) {
  return std::hash<std::string_view>()(bytes) ^ (uint64_t(bytes.size()) * 0x9E3779B97F4A7C15ULL);
}

// What an init segment costs to hold, its bytes and the bookkeeping around them.
uint64_t HeldBytes(const TInitSegment& init) {
  uint64_t bytes = sizeof(TInitSegment) + init.Bytes.size() + 64;
  for (const TTrack& track : init.Tracks) bytes += sizeof(TTrack) + track.Codec.size();
  return bytes;
}

}  // namespace

std::optional<uint32_t> TParsedStream::KeepInit(TInitSegment&& init) {
  Encrypted = Encrypted || init.Encrypted;
  const uint64_t key = InitKey(init.Bytes);
  auto [first, last] = FInitIndex.equal_range(key);
  size_t compared = 0;
  for (auto it = first; it != last && compared < MaxComparedInits; ++it, ++compared)
    if (Inits[it->second].Bytes == init.Bytes) return it->second;
  const uint64_t held = HeldBytes(init);
  if (held > MaxInitBytes - FInitBytes) return std::nullopt;
  FInitBytes += held;
  const auto index = static_cast<uint32_t>(Inits.size());
  Inits.push_back(std::move(init));
  FInitIndex.emplace(key, index);
  return index;
}

double TParsedStream::SecondsPerUnit(const TMediaSegment& segment, const TTimeField& field) const {
  const TInitSegment& init = Inits[segment.Init];
  if (Format == EStreamFormat::Webm) return static_cast<double>(init.TimecodeScale) / 1e9;
  return 1.0 / static_cast<double>(init.Tracks[field.TrackIndex].Timescale);
}

}  // namespace tavikon::streams
