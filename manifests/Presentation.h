// What following a page's HLS or DASH manifest fetches: the chosen video
// rendition and its audio, each as the list of resources to fetch in order.
//
// A track may hold MaxSegments segments, and a manifest of a few kilobytes
// can name that many with URLs of MaxUrlLength each, so a segment never
// holds its URL: it holds what makes its URL differ from its neighbours'
// (a DASH $Time$, the place of an HLS URI in the track's text pool), and the
// track holds the rest once (the base URL, the template, the key URLs). The
// URL is made when the request is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// How a group of a track's URLs is made from what each of them holds (its Value).
struct TUrlPattern {
  enum class EKind : uint8_t {
    Fixed,     // Base itself
    Text,      // a text of the track's pool (Value: its place), resolved against Base
    Template,  // a DASH SegmentTemplate@media (Value: $Time$), resolved against Base
  };
  EKind Kind = EKind::Fixed;
  std::string Base;  // absolute
  // Base's first DirectoryLength characters are its directory, to which a plain relative path is
  // appended as resolving would (0: every URL is resolved); made by UrlPattern.
  size_t DirectoryLength = 0;
  std::string Template;
  std::string RepresentationId;
  uint64_t Bandwidth = 0;
  uint64_t StartNumber = 1;
  size_t FirstSegment = 0;  // the track's segment whose $Number$ is StartNumber; each after it one more
};

// A pattern of this kind over this base.
TUrlPattern UrlPattern(TUrlPattern::EKind kind, std::string base);

// A URL of a track: its pattern and what it holds for it.
struct TUrlRef {
  uint32_t Pattern = 0;
  uint64_t Value = 0;
  bool operator==(const TUrlRef&) const = default;
};

// An initialisation segment (EXT-X-MAP, DASH Initialization).
struct TInit {
  TUrlRef Url;
  std::optional<TByteRange> Range;
};

// An HLS AES-128 key as a segment has it, in the track's key table: the key's URL (an index into
// TTrackPlan::KeyUrls, which lists each URL once) and its IV attribute if it had one.
struct TKeyEntry {
  uint32_t Url = 0;
  bool HasIv = false;
  std::array<uint8_t, 16> Iv{};
};

// The HLS AES-128 key in force for a segment, made whole. Iv is always filled: from the key's IV
// attribute (HasIv) or else from the segment's media sequence number, big-endian, as HLS defines.
struct TKey {
  bool Aes128 = false;
  std::string Url;
  bool HasIv = false;
  std::array<uint8_t, 16> Iv{};
  uint32_t UrlIndex = 0;  // into TTrackPlan::KeyUrls: one key per index
};

// What neighbouring segments share: their URL pattern, initialisation segment and key.
struct TSegmentRun {
  static constexpr uint32_t None = UINT32_MAX;
  uint32_t Pattern = 0;
  uint32_t Init = None;  // into TTrackPlan::Inits
  uint32_t Key = None;   // into TTrackPlan::Keys
  bool operator==(const TSegmentRun&) const = default;
};

struct TSegment {
  double Start = 0;     // seconds on the presentation's timeline
  double Duration = 0;  // seconds
  uint64_t Value = 0;   // what its run's URL pattern needs
  TByteRange Range;     // Length 0: the whole resource
  uint32_t Run = 0;     // into TTrackPlan::Runs
  // The HLS media sequence number less the track's FirstSequence; DASH: the segment's place in its track.
  uint32_t SequenceOffset : 31 = 0;
  // A new timeline (and maybe new codec settings) starts here: HLS EXT-X-DISCONTINUITY, DASH the
  // first segment of every Period after the first.
  uint32_t Discontinuity : 1 = 0;
};
static_assert(sizeof(TSegment) <= 48, "a track holds up to MaxSegments of them");

struct TTrackPlan {
  EContainer Container = EContainer::Unknown;
  std::string Codecs;      // RFC 6381 list as the manifest gives it, may be empty
  uint64_t Bandwidth = 0;  // bits per second (DASH with several Periods: the highest chosen)
  int Width = 0;
  int Height = 0;
  std::vector<TInit> Inits;
  std::vector<TSegment> Segments;
  std::string PlaylistUrl;  // HLS media playlist: fetched again when a segment URL has expired (403/410)

  std::vector<TUrlPattern> Patterns;
  std::string Texts;  // the pool TUrlPattern::EKind::Text refers into
  std::vector<TSegmentRun> Runs;
  std::vector<TKeyEntry> Keys;
  std::vector<TUrlRef> KeyUrls;
  uint64_t FirstSequence = 0;

  // What the request for a segment, an initialisation segment or a key fetches. Empty URL when the
  // pattern cannot make it (the readers refuse such plans).
  TResource SegmentResource(size_t segment) const;
  TResource InitResource(size_t init) const;
  std::string KeyUrl(uint32_t keyUrl) const;
  // The segment's facts that live in its run and in the track.
  uint64_t SequenceOf(size_t segment) const;
  std::optional<size_t> InitOf(size_t segment) const;
  TKey KeyOf(size_t segment) const;

  std::string UrlOf(const TUrlRef& url, size_t segment = 0) const;
  // Puts a text in the pool: what a TUrlRef of a Text pattern holds for it.
  uint64_t AddText(std::string_view text);
  std::string_view TextOf(uint64_t value) const;
  // The index of this run, added when it differs from the last one.
  uint32_t RunFor(const TSegmentRun& run);
  // What the plan holds in memory, about.
  size_t Bytes() const;
};

struct TPresentation {
  TTrackPlan Video;                 // the best video rendition (or the only, muxed, rendition)
  std::optional<TTrackPlan> Audio;  // a separate audio rendition, if the manifest has one
  double Duration = 0;              // seconds
};

}  // namespace tavikon::follow
