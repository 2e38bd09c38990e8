#include "capture/RecordedVideo.h"

#include <algorithm>
#include <cmath>

#include "capture/CapturePolicy.h"

namespace tavikon {
namespace {

// How far a MediaSource's duration and the built presentation's may be
// apart and still be one video's: players round, and tracks end a little
// apart.
constexpr double kSameLength = 1.5;
// Bytes of an address kept in a header line.
constexpr size_t kMaxVideoName = 2048;

bool Known(double seconds) { return std::isfinite(seconds) && seconds > 0; }

}  // namespace

std::string ManifestVideo(std::string_view manifestUrl) {
  std::string url(manifestUrl.substr(0, manifestUrl.find_first_of("?#")));
  url.erase(std::remove_if(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; }),
            url.end());
  return "manifest " + url.substr(0, kMaxVideoName);
}

void TStreamTies::Followed(const std::string& placeUrl, uint32_t visit, const std::string& video) {
  const std::string place = CacheUrl(placeUrl);
  std::erase_if(FFollowed, [&](const TFollowed& followed) {
    return followed.PlaceUrl == place && (followed.Visit != visit || followed.Video == video);
  });
  if (FFollowed.size() >= FMax) FFollowed.pop_front();
  FFollowed.push_back({place, visit, video, 0});
}

void TStreamTies::Presented(const std::string& video, double seconds) {
  for (TFollowed& followed : FFollowed)
    if (followed.Video == video) followed.Seconds = seconds;
}

std::string TStreamTies::VideoOf(const std::string& placeUrl, double seconds) const {
  const std::string place = CacheUrl(placeUrl);
  const TFollowed* only = nullptr;
  const TFollowed* matching = nullptr;
  size_t candidates = 0, matches = 0, unknown = 0;
  for (const TFollowed& followed : FFollowed) {
    if (followed.PlaceUrl != place) continue;
    ++candidates;
    only = &followed;
    if (!Known(followed.Seconds)) {
      ++unknown;
    } else if (Known(seconds) && std::fabs(followed.Seconds - seconds) <= kSameLength) {
      ++matches;
      matching = &followed;
    }
  }
  // One follow there: the stream is its video, unless both lengths are
  // known and differ (a page that plays another video from elsewhere).
  if (candidates == 1)
    return !Known(seconds) || !Known(only->Seconds) || matches == 1 ? only->Video : kPageStreamVideo;
  if (Known(seconds) && matches == 1 && unknown == 0) return matching->Video;
  return kPageStreamVideo;
}

}  // namespace tavikon
