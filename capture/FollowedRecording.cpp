#include "capture/FollowedRecording.h"

#include "capture/RecordedVideo.h"

namespace tavikon {

TRecordingOutcome CommitFollowedRecording(IUrlCache& cache, std::string_view pageUrl, std::string_view title,
                                          std::string_view manifestUrl, const TBuiltStream& stream) {
  // The presentation's timeline is the one its players put on the page's,
  // from its start.
  TBuiltStream whole = stream;
  whole.Held = {{0, stream.DurationSeconds}};
  return CommitBuiltRecording(cache, pageUrl, title, ManifestVideo(manifestUrl), whole);
}

}  // namespace tavikon
