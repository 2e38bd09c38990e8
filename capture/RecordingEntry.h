#pragma once
// The URL-cache entry of a recorded stream: keyed by the address of the page
// it was played on, marked as a recording of that page (so the list's link
// to its source leads back there) and named after the page's title; its
// header text gives the content type, the media time it covers, the times
// it holds on the page's timeline and which video it is of
// (capture/RecordedVideo). A later recording of the same video replaces it
// only when it holds all the time it holds; otherwise both are kept, the
// later one named `TITLE(2)` (then 3, ...), so that nothing the user played
// is lost. Recordings of other videos of the page are kept beside it under
// the same names. Each recording committed is reported as a kept video
// (platform/KeptVideo.h).

#include <atomic>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/StreamRecorder.h"
#include "capture/UrlCache.h"

namespace tavikon {

// What follows the page's address in a recording's URL, before its file
// name; the URL-cache library names the entry's file from what follows it
// (urlcache/src/CachedFile.cpp spells it too).
inline constexpr char kRecordingMark[] = "#tavikon-recording/";

// The entry's URL (UTF-8): the page's address without fragment, the mark,
// and the title (cut to what the library keeps of a name), followed by
// "(copy)" from the second copy on, with the extension, percent-escaped.
std::string RecordingEntryUrl(std::string_view pageUrl, std::string_view title, std::string_view extension,
                              int copy = 1);

// The title as a recording is named after it: without the blanks around
// it, "video" when there is nothing else, cut to what the library keeps of
// a name.
std::string RecordingTitle(std::string_view title);

// Why a recording is not kept when a kept one of its video holds all its
// time: nothing is lost then.
inline constexpr char kEarlierHoldsAll[] = "an earlier recording of it holds all its time";

// How many recordings of one video are kept side by side at most.
inline constexpr int kMaxRecordingCopies = 16;
// How many held ranges an entry's header text names at most: more are
// merged across their shortest gaps, so that it names a little more time
// than it holds, never less.
inline constexpr size_t kMaxNamedRanges = 32;

std::string RecordingHeaderText(const TBuiltStream& stream, uint64_t size, std::string_view video);

// The media time an entry's header text says it covers, if it says.
std::optional<double> RecordedDuration(std::string_view headerText);
// The times an entry's header text says it holds, if it says.
std::optional<std::vector<TTimeRange>> RecordedTimes(std::string_view headerText);
// The video an entry's header text says it is of; "" for an entry kept
// before recordings named their video.
std::string RecordedVideoOf(std::string_view headerText);

// Whether `holder` holds all the time `held` holds, but for a frame or so
// (both in time order and apart).
bool HoldsAll(const std::vector<TTimeRange>& holder, const std::vector<TTimeRange>& held);

// Where a recording of `video` that holds `held` goes among the page's kept
// recordings: over the first one of the same video whose time it all holds,
// else under the first free name; nowhere (with the reason) when a kept one
// of the same video holds all its time, or every name is taken. An entry of
// another video, or one that names no times or no video (kept by an earlier
// version, whose video is not known), is kept as it is and counts for
// nothing: keeping both loses nothing.
struct TRecordingPlace {
  std::string UrlGb18030;  // empty: nowhere
  std::string Reason;
};
TRecordingPlace PlaceRecording(IUrlCache& cache, std::string_view pageUrl, std::string_view title,
                               std::string_view extension, std::string_view video,
                               const std::vector<TTimeRange>& held);

struct TRecordingOutcome {
  bool Committed = false;
  std::string Reason;  // why not, when not
};

// Commits a built file (which stays where it is) as a recording of video
// on the page at pageUrl titled title, where PlaceRecording puts it, kept
// until the user deletes it (TEntryKeeping::UntilDeleted), and reports it
// kept. Runs on a worker thread.
TRecordingOutcome CommitBuiltRecording(IUrlCache& cache, std::string_view pageUrl, std::string_view title,
                                       std::string_view video, const TBuiltStream& stream);

// Builds one file from the stream's appends and commits it as
// CommitBuiltRecording does, as a recording of the stream's video (the
// page's stream when none is named). Runs
// on a worker thread; the stream's folder is gone afterwards, whatever came
// of it.
TRecordingOutcome BuildAndCommitRecording(IUrlCache& cache, const TFinishedStream& stream,
                                          const std::function<void(double)>& progress,
                                          const std::atomic<bool>& cancel);

}  // namespace tavikon
