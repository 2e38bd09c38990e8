/*
 * Adds the video track's estimated bytes to those of the audio track, if there is one.
 */
#include "follow/FollowSize.h"

namespace tavikon::follow {

namespace {

uint64_t TrackBytes(const TTrackPlan& track, double duration) {
  // Bits per second to bytes: 4,000,000 over 10 seconds gives 5,000,000.
  if (track.Bandwidth > 0 && duration > 0) return static_cast<uint64_t>(static_cast<double>(track.Bandwidth) / 8 * duration);
  uint64_t ranges = 0;
  for (const TSegment& segment : track.Segments) {
    // A length of 0 leaves the range's end open, so the track's sum cannot be known.
    if (segment.Range.Length == 0) return 0;
    ranges += segment.Range.Length;
  }
  return ranges;
}

}  // namespace

uint64_t EstimatedBytes(const TPresentation& presentation) {
  uint64_t bytes = TrackBytes(presentation.Video, presentation.Duration);
  if (presentation.Audio) bytes += TrackBytes(*presentation.Audio, presentation.Duration);
  return bytes;
}

}  // namespace tavikon::follow
