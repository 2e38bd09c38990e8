// An HLS media playlist: its segments in order, with the byte ranges,
// initialisation sections (EXT-X-MAP) and AES-128 keys in force for each.
#pragma once

#include <string>
#include <vector>

#include "manifests/HlsTags.h"
#include "manifests/Presentation.h"
#include "manifests/Reading.h"

namespace tavikon::follow {

struct THlsMediaPlaylist {
  TTrackPlan Track;  // Container, Inits and Segments; the caller fills in the rest
  double Duration = 0;
};

// lines: the playlist read by ReadHlsLines; baseUrl: where it was loaded from, against which its
// URIs resolve. Refuses live playlists, keys other than NONE and AES-128, and more than
// MaxSegments segments.
TRead<THlsMediaPlaylist> ReadHlsMediaPlaylist(const std::vector<THlsLine>& lines, const std::string& baseUrl);

}  // namespace tavikon::follow

namespace tavikon::follow {

// Empty when an EXT-X-KEY or EXT-X-SESSION-KEY (tag) with these attributes leaves the media readable
// (METHOD=NONE, or AES-128 with the plain key format); else the DRM refusal, or the malformed one
// without a METHOD.
std::string HlsKeyRefusal(const THlsAttributes& attributes, std::string_view tag);

}  // namespace tavikon::follow
