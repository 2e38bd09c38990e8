// Manifests that name as much as the readers take in few bytes: every
// segment's URL as long as a URL may be, made from a long base. What they
// cost is what a plan that expanded each URL would cost, times MaxSegments.
#pragma once

#include <string>

namespace tavikon::follow::testing {

// An http URL of about `length` characters under origin ("http://127.0.0.1:8080"), ending in "/".
inline std::string LongDirectory(const std::string& origin, size_t length) {
  std::string url = origin + "/";
  while (url.size() + 11 < length) url += "long-path/";
  return url;
}

// An MPD of a few kilobytes: one Period of `seconds` seconds, a SegmentTemplate of one-second
// segments named by $Number$ and $Time$ under baseUrl, a video and an audio adaptation set.
inline std::string LargeMpd(const std::string& baseUrl, unsigned seconds) {
  const std::string duration = "PT" + std::to_string(seconds) + "S";
  return "<?xml version=\"1.0\"?>\n"
         "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"" + duration +
         "\">\n<BaseURL>" + baseUrl + "</BaseURL>\n<Period duration=\"" + duration + "\">\n"
         " <AdaptationSet mimeType=\"video/mp4\" codecs=\"avc1.64001f\">\n"
         "  <SegmentTemplate timescale=\"1\" duration=\"1\" media=\"v/$Number$-$Time$.m4s\" initialization=\"v/init.mp4\"/>\n"
         "  <Representation id=\"v\" bandwidth=\"800\" width=\"640\" height=\"360\"/>\n"
         " </AdaptationSet>\n"
         " <AdaptationSet mimeType=\"audio/mp4\" codecs=\"mp4a.40.2\">\n"
         "  <SegmentTemplate timescale=\"1\" duration=\"1\" media=\"a/$Number$.m4s\" initialization=\"a/init.mp4\"/>\n"
         "  <Representation id=\"a\" bandwidth=\"80\"/>\n"
         " </AdaptationSet>\n"
         "</Period>\n</MPD>\n";
}

// A media playlist of `segments` one-second MPEG-TS segments, the i-th (from 0) at the relative URI
// prefix + i + ".ts", all under one AES-128 key at keyUri.
inline std::string LargeMediaPlaylist(size_t segments, const std::string& prefix, const std::string& keyUri) {
  std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-PLAYLIST-TYPE:VOD\n";
  playlist += "#EXT-X-KEY:METHOD=AES-128,URI=\"" + keyUri + "\"\n";
  playlist.reserve(segments * (prefix.size() + 18));
  for (size_t i = 0; i < segments; ++i) playlist += "#EXTINF:1\n" + prefix + std::to_string(i) + ".ts\n";
  return playlist + "#EXT-X-ENDLIST\n";
}

}  // namespace tavikon::follow::testing
