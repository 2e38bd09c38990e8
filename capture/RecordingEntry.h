#pragma once
// The URL-cache entry of a recorded stream: keyed by the address of the page
// it was played on, marked as a recording of that page (so the list's link
// to its source leads back there) and named after the page's title; its
// header text gives the content type and the media time it covers. A later
// recording of the same video replaces it only when it covers more time.
// Each recording committed is reported as a kept video (platform/KeptVideo.h).

#include <atomic>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "capture/StreamRecorder.h"
#include "capture/UrlCache.h"

namespace tavikon {

// What follows the page's address in a recording's URL, before its file
// name; the URL-cache library names the entry's file from what follows it
// (urlcache/src/CachedFile.cpp spells it too).
inline constexpr char kRecordingMark[] = "#tavikon-recording/";

// The entry's URL (UTF-8): the page's address without fragment, the mark,
// and the title (cut to what the library keeps of a name) with the
// extension, percent-escaped.
std::string RecordingEntryUrl(std::string_view pageUrl, std::string_view title, std::string_view extension);

std::string RecordingHeaderText(const TBuiltStream& stream, uint64_t size);

// The media time an entry's header text says it covers, if it says.
std::optional<double> RecordedDuration(std::string_view headerText);

struct TRecordingOutcome {
  bool Committed = false;
  std::string Reason;  // why not, when not
};

// Builds one file from the stream's appends and commits it, unless the
// cache holds a recording of the same video that covers as much time. Runs
// on a worker thread; the stream's folder is gone afterwards, whatever came
// of it.
TRecordingOutcome BuildAndCommitRecording(IUrlCache& cache, const TFinishedStream& stream,
                                          const std::function<void(double)>& progress,
                                          const std::atomic<bool>& cancel);

}  // namespace tavikon
