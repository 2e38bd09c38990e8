// Which codecs a manifest names the program can put into a file of its own:
// H.264, H.265, VP8, VP9 and AV1 video; AAC, MP3, AC-3, E-AC-3, Opus and
// Vorbis audio. Subtitle codecs are not fetched and do not count.
#pragma once

#include <string>
#include <string_view>

namespace tavikon::follow {

struct TCodecList {
  bool HasVideo = false;
  bool HasAudio = false;
  std::string AudioCodecs;  // the audio entries, comma-separated as given
  std::string Unsupported;  // the first entry the program cannot mux; empty when none
};

// An RFC 6381 list ("avc1.64001f,mp4a.40.2"), as HLS CODECS and DASH codecs give it.
TCodecList ReadCodecList(std::string_view codecs);

}  // namespace tavikon::follow
