// What following a page's HLS or DASH manifest fetches: the chosen video
// rendition and its audio, each as the list of resources to fetch in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavikon::follow {

// What a track's media segments are.
enum class EContainer { Unknown, Mp4, Webm, Ts, PackedAudio };

// Length 0: no range given (the whole resource).
struct TByteRange {
  uint64_t Offset = 0;
  uint64_t Length = 0;
  bool operator==(const TByteRange&) const = default;
};

// One absolute URL, or a part of it.
struct TResource {
  std::string Url;
  std::optional<TByteRange> Range;
  bool operator==(const TResource&) const = default;
};

// The HLS AES-128 key in force for a segment. Iv is always filled: from the
// key's IV attribute (HasIv) or else from the segment's media sequence number,
// big-endian, as HLS defines.
struct TKey {
  bool Aes128 = false;
  std::string Url;
  bool HasIv = false;
  std::array<uint8_t, 16> Iv{};
};

struct TSegment {
  TResource Source;
  std::optional<size_t> Init;  // index into TTrackPlan::Inits (EXT-X-MAP, DASH Initialization), if any
  TKey Key;
  uint64_t Sequence = 0;       // HLS media sequence number; DASH: the segment's place in its track
  bool Discontinuity = false;  // a new timeline (and maybe new codec settings) starts here: HLS
                               // EXT-X-DISCONTINUITY, DASH the first segment of every Period after the first
  double Start = 0;            // seconds on the presentation's timeline
  double Duration = 0;         // seconds
};

struct TTrackPlan {
  EContainer Container = EContainer::Unknown;
  std::string Codecs;      // RFC 6381 list as the manifest gives it, may be empty
  uint64_t Bandwidth = 0;  // bits per second (DASH with several Periods: the highest chosen)
  int Width = 0;
  int Height = 0;
  std::vector<TResource> Inits;
  std::vector<TSegment> Segments;
  std::string PlaylistUrl;  // HLS media playlist: fetched again when a segment URL has expired (403/410)
};

struct TPresentation {
  TTrackPlan Video;                 // the best video rendition (or the only, muxed, rendition)
  std::optional<TTrackPlan> Audio;  // a separate audio rendition, if the manifest has one
  double Duration = 0;              // seconds
};

}  // namespace tavikon::follow
