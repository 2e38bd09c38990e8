#pragma once
// Which video a recording is of, so that a later recording replaces or
// yields to an earlier one only when both are of the same video, and the
// different videos of one page are kept side by side. A video fetched whole
// from its manifest is that manifest's video; so is a stream a page
// appended while it played that manifest (TStreamTies says which); a stream
// whose manifest is not known is the page's stream, as one page's streams
// were before videos had names.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tavikon {

// A stream recorded from a page's appends whose manifest is not known.
inline constexpr char kPageStreamVideo[] = "stream";

// The video of a manifest: its address without query and fragment, which
// signed addresses change from one visit to the next while the video stays
// the same.
std::string ManifestVideo(std::string_view manifestUrl);

// Ties a stream a page appended to the manifest it played, from the
// manifests followed for the same place (the frame's address as its
// recordings are filed, capture/RecordRequest's RecordPlaceOf) on its
// latest visit. Neither WebKit nor the page says which MediaSource a
// manifest fed, so the tie rests on what cannot be mistaken: one manifest
// followed there is the stream's; of several, the one whose presentation
// lasts what the stream's MediaSource said it lasts, when every other one
// is known to last otherwise. Where that cannot be told the stream stays
// the page's stream, kept beside the follows rather than lost to one of
// them. Bounded: the oldest places are forgotten.
class TStreamTies {
 public:
  explicit TStreamTies(size_t maxFollows = 256) : FMax(maxFollows) {}

  // A manifest's follow began for the place on the page's visit `visit`;
  // the place's follows of earlier visits are forgotten.
  void Followed(const std::string& placeUrl, uint32_t visit, const std::string& video);
  // A follow was built: its presentation lasts this long.
  void Presented(const std::string& video, double seconds);
  // The video of a stream appended at the place whose MediaSource last said
  // it lasts `seconds` (0: never said).
  std::string VideoOf(const std::string& placeUrl, double seconds) const;

 private:
  struct TFollowed {
    std::string PlaceUrl;
    uint32_t Visit = 0;
    std::string Video;
    double Seconds = 0;  // 0 while not built
  };
  size_t FMax;
  std::deque<TFollowed> FFollowed;
};

}  // namespace tavikon
