#pragma once
// A video fetched whole from the manifest its page played, kept as that
// page's recording: the same entry a recording from the page's appends
// has (RecordingEntry.h), marked as whole. It replaces that recording, and
// no recording from appends replaces it afterwards: it holds all the time
// any of them can.

#include <string>
#include <string_view>

#include "capture/RecordingEntry.h"

namespace tavikon {

// Commits the built file (which stays where it is) as the recording of the
// page at pageUrl titled title. Runs on a worker thread.
TRecordingOutcome CommitFollowedRecording(IUrlCache& cache, std::string_view pageUrl, std::string_view title,
                                          const TBuiltStream& stream);

// Whether a recording's header text is that of a video fetched whole.
bool IsWholeRecording(std::string_view headerText);

}  // namespace tavikon
