// An HLS master playlist: its variants and audio renditions, and which of
// them the follow fetches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "manifests/HlsTags.h"
#include "manifests/Reading.h"

namespace tavikon::follow {

struct THlsVariant {
  std::string Url;
  uint64_t Bandwidth = 0;
  std::string Codecs;
  int Width = 0;
  int Height = 0;
  std::string AudioGroup;
};

struct THlsAudioRendition {
  std::string GroupId;
  std::string Url;  // empty: the audio is in the variant's own segments
  bool Default = false;
};

struct THlsMaster {
  std::vector<THlsVariant> Variants;  // I-frame-only variants left out
  std::vector<THlsAudioRendition> Audio;
};

// Whether the lines are a master playlist (they list variants) rather than a media playlist.
bool IsHlsMaster(const std::vector<THlsLine>& lines);

// Refuses a protected EXT-X-SESSION-KEY, more than MaxRenditions variants and renditions, and a
// master without a variant.
TRead<THlsMaster> ReadHlsMaster(const std::vector<THlsLine>& lines, const std::string& baseUrl);

struct THlsChoice {
  THlsVariant Video;
  std::optional<THlsAudioRendition> Audio;  // a rendition of its own playlist, when the variant has one
};

// The highest-bandwidth variant whose codecs the program can mux, preferring variants with video to
// audio-only ones, whatever order they are listed in; with the DEFAULT rendition of its audio group,
// else the group's first. Refuses when no variant has codecs the program can mux.
TRead<THlsChoice> ChooseHlsVariant(const THlsMaster& master);

}  // namespace tavikon::follow
