#pragma once
// A video fetched whole from the manifest its page played, kept as that
// page's recording: the same entry a recording from the page's appends has
// (RecordingEntry.h), holding the whole presentation's time, as the video
// of its manifest (RecordedVideo.h). So it replaces the recordings of what
// the page played of it, and none of those replaces it afterwards; the
// page's other videos are kept beside it. A follow that stopped before the
// end keeps its start beside the page's recordings of the same video.

#include <string_view>

#include "capture/RecordingEntry.h"

namespace tavikon {

// What follows the manifest's video in the video of a follow that stopped
// before the end (TBuiltStream::Cut): only its start was kept.
inline constexpr char kFollowedStartMark[] = "#start";

// Commits the built file (which stays where it is) as the recording of
// the manifest at manifestUrl on the page (or frame) at pageUrl titled
// title. Runs on a worker thread.
TRecordingOutcome CommitFollowedRecording(IUrlCache& cache, std::string_view pageUrl, std::string_view title,
                                          std::string_view manifestUrl, const TBuiltStream& stream);

}  // namespace tavikon
