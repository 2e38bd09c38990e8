#include "capture/FollowedRecording.h"

#include "capture/RecordedVideo.h"

namespace tavikon {

TRecordingOutcome CommitFollowedRecording(IUrlCache& cache, std::string_view pageUrl, std::string_view title,
                                          std::string_view manifestUrl, const TBuiltStream& stream) {
  // The presentation's timeline is the one its players put on the page's,
  // from its start.
  TBuiltStream whole = stream;
  whole.Held = {{0, stream.DurationSeconds}};
  // The start of a video whose follow stopped is kept as a video of its
  // own: what the page appended of it, in a lower rendition, may reach
  // further, and neither is to replace the other.
  std::string video = ManifestVideo(manifestUrl);
  if (stream.Cut != EKeptPart::Whole) video += kFollowedStartMark;
  return CommitBuiltRecording(cache, pageUrl, title, video, whole);
}

}  // namespace tavikon
