/*
 * Builds a finished stream into one file and commits it to the URL cache under an address made of
 * the page's address, the title and a copy number. BuildAndCommitRecording builds,
 * CommitBuiltRecording writes the header text and commits, and PlaceRecording chooses the copy.
 * That choice reads back the header lines of earlier recordings, so RecordingHeaderText and the
 * functions that parse its lines must agree on names and format. Which recording yields depends on
 * the video's name and the time ranges held, not on size or age.
 */
#include "capture/RecordingEntry.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "capture/CapturePolicy.h"
#include "capture/RecordedVideo.h"
#include "capture/Validators.h"
#include "platform/Gb18030.h"
#include "platform/KeptVideo.h"

namespace tavikon {
namespace {

// As the library cuts the base of a file name (in UTF-8 bytes).
constexpr size_t kMaxNameBase = 96;
// These names are stored with the entries. After a change, earlier recordings would read as having
// no times, and PlaceRecording would neither replace them nor let them stand for a new one.
constexpr char kDurationHeader[] = "X-Recorded-Duration";
constexpr char kTimesHeader[] = "X-Recorded-Times";
constexpr char kVideoHeader[] = "X-Recorded-Video";
// Time a later recording may lack of an earlier one and still hold it all:
// a frame or so, where the two end their tracks a little apart.
constexpr double kHoldSlack = 0.25;

std::string CutUtf8(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  // text[end] is the first byte dropped. While it is a continuation byte the cut moves back, so
  // with a max of 96 a character in bytes 95 to 97 goes whole and 95 bytes stay.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string PercentEscape(std::string_view text) {
  std::string escaped;
  // The bytes must be unsigned: a negative char would be widened to int and print as more than two
  // hex digits.
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      escaped += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      escaped += hex;
    }
  }
  return escaped;
}

std::string TrimmedTitle(std::string_view title, size_t max) {
  size_t first = title.find_first_not_of(" \t\r\n");
  // A blank title still needs a name, or the address would have nothing between the mark and the
  // extension.
  if (first == std::string_view::npos) return CutUtf8("video", max);
  size_t last = title.find_last_not_of(" \t\r\n");
  return CutUtf8(title.substr(first, last - first + 1), max);
}

std::optional<double> ParseSeconds(std::string_view text) {
  double seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Text after the number makes it invalid, and so do "inf" and "nan", which from_chars reads
  // without error; the comparisons in RecordedTimes rely on finite values.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) return std::nullopt;
  return seconds;
}

// `ranges` (in order and apart) merged across their shortest gaps until at
// most `most` are left.
std::vector<TTimeRange> MergedToAtMost(const std::vector<TTimeRange>& ranges, size_t most) {
  // A most of 0 returns the ranges unmerged: there is one gap fewer than there are ranges, so
  // merging them all away would index past the gaps.
  if (ranges.size() <= most || most == 0) return ranges;
  std::vector<double> gaps;
  for (size_t i = 1; i < ranges.size(); ++i) gaps.push_back(ranges[i].Start - ranges[i - 1].End);
  size_t merges = ranges.size() - most;
  // Finds the longest gap that has to close without sorting them all. For 0-1, 2-3 and 10-11 with
  // most 2, the gaps are 1 and 7 and one merge is needed, so gaps up to 1 close and 0-3 and 10-11
  // are left.
  std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(merges - 1), gaps.end());
  double longestMerged = gaps[merges - 1];
  std::vector<TTimeRange> merged{ranges.front()};
  for (size_t i = 1; i < ranges.size(); ++i) {
    // Gaps equal to the limit all close, so fewer than most may be left: three ranges with two
    // gaps of 1 become one range even when most is 2.
    if (ranges[i].Start - ranges[i - 1].End <= longestMerged)
      merged.back().End = ranges[i].End;
    else
      merged.push_back(ranges[i]);
  }
  return merged;
}

}  // namespace

std::string RecordingEntryUrl(std::string_view pageUrl, std::string_view title, std::string_view extension,
                              int copy) {
  std::string suffix = copy > 1 ? "(" + std::to_string(copy) + ")" : "";
  // The suffix comes out of the name's budget and is added after the cut: "(2)" leaves 93 bytes
  // for the title, so a long title cannot push the copy number off and make two copies share an
  // address.
  std::string name = TrimmedTitle(title, kMaxNameBase - suffix.size()) + suffix;
  return CacheUrl(pageUrl) + kRecordingMark + PercentEscape(name) + "." + std::string(extension);
}

std::string RecordingHeaderText(const TBuiltStream& stream, uint64_t size, std::string_view video) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3f", stream.DurationSeconds);
  std::string times;
  // RecordedTimes refuses a line with more than kMaxNamedRanges ranges, so they are merged down to
  // that many before they are written.
  for (const TTimeRange& range : MergedToAtMost(stream.Held, kMaxNamedRanges)) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%.3f,%.3f", times.empty() ? "" : " ", range.Start, range.End);
    times += text;
  }
  // With no ranges the times line is left out rather than written empty; RecordedTimes gives
  // nullopt in both cases.
  return "HTTP/1.1 200 OK\r\nContent-Type: " + stream.ContentType + "\r\nContent-Length: " + std::to_string(size) +
         "\r\n" + kDurationHeader + ": " + duration + "\r\n" +
         (times.empty() ? "" : std::string(kTimesHeader) + ": " + times + "\r\n") + kVideoHeader + ": " +
         std::string(video) + "\r\n\r\n";
}

std::optional<double> RecordedDuration(std::string_view headerText) {
  std::optional<std::string> value = ParseHeaderText(headerText).Header(kDurationHeader);
  return value ? ParseSeconds(*value) : std::nullopt;
}

std::optional<std::vector<TTimeRange>> RecordedTimes(std::string_view headerText) {
  std::optional<std::string> value = ParseHeaderText(headerText).Header(kTimesHeader);
  if (!value || value->empty()) return std::nullopt;
  std::vector<TTimeRange> ranges;
  std::string_view rest = *value;
  while (!rest.empty()) {
    size_t space = rest.find(' ');
    std::string_view range = rest.substr(0, space);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    size_t comma = range.find(',');
    // One malformed range voids the whole line, since a partial list would make the recording seem
    // to hold less than it does.
    if (comma == std::string_view::npos || ranges.size() == kMaxNamedRanges) return std::nullopt;
    std::optional<double> start = ParseSeconds(range.substr(0, comma)), end = ParseSeconds(range.substr(comma + 1));
    // Ranges must be in order and must not overlap, though they may touch: HoldsAll walks them
    // once and would count an overlap twice.
    if (!start || !end || *end < *start || (!ranges.empty() && *start < ranges.back().End)) return std::nullopt;
    ranges.push_back({*start, *end});
  }
  return ranges;
}

std::string RecordingTitle(std::string_view title) { return TrimmedTitle(title, kMaxNameBase); }

std::string RecordedVideoOf(std::string_view headerText) {
  return ParseHeaderText(headerText).Header(kVideoHeader).value_or("");
}

bool HoldsAll(const std::vector<TTimeRange>& holder, const std::vector<TTimeRange>& held) {
  double lacking = 0;
  // Both lists are in order, so a holder range that ends before this one starts cannot matter to a
  // later one, and from only moves forward.
  size_t from = 0;
  for (const TTimeRange& range : held) {
    double covered = 0;
    while (from < holder.size() && holder[from].End <= range.Start) ++from;
    for (size_t i = from; i < holder.size() && holder[i].Start < range.End; ++i)
      covered += std::min(range.End, holder[i].End) - std::max(range.Start, holder[i].Start);
    lacking += (range.End - range.Start) - covered;
  }
  // The slack is for the sum over all ranges, not for each. A holder of 0-10 holds 0-4 and 6-10.1,
  // lacking 0.1 s, but not 0-10.5. An empty held list lacks nothing, so any holder holds it.
  return lacking <= kHoldSlack;
}

TRecordingPlace PlaceRecording(IUrlCache& cache, std::string_view pageUrl, std::string_view title,
                               std::string_view extension, std::string_view video,
                               const std::vector<TTimeRange>& held) {
  // Suppose copy 1 holds 0-60 of the same video. A new recording of 0-90 replaces it, one of 10-50
  // is turned away, and one of 30-90 goes to a free copy, because neither holds the other.
  std::string free, replaced;
  for (int copy = 1; copy <= kMaxRecordingCopies; ++copy) {
    std::string url = Utf8ToGb18030(RecordingEntryUrl(pageUrl, title, extension, copy));
    std::optional<TCachedEntry> kept = cache.Find(url);
    if (!kept) {
      if (free.empty()) free = url;
      // The search goes on past a free copy, because a higher number may still hold a recording of
      // this video.
      continue;
    }
    std::optional<std::vector<TTimeRange>> times = RecordedTimes(kept->HeaderText);
    // An entry of another video, or one whose times cannot be read, keeps its place: it is neither
    // replaced nor counted as holding the new one.
    if (!times || RecordedVideoOf(kept->HeaderText) != video) continue;
    // Tested before replacement, so when two recordings hold each other the one already kept
    // stays.
    if (HoldsAll(*times, held)) return {"", kEarlierHoldsAll};
    if (replaced.empty() && HoldsAll(held, *times)) replaced = url;
  }
  // A recording that can be replaced is preferred to a free copy, so the longer version takes over
  // the address of the shorter one.
  if (!replaced.empty() || !free.empty()) return {replaced.empty() ? free : replaced, ""};
  return {"", std::to_string(kMaxRecordingCopies) + " recordings of it are kept already"};
}

TRecordingOutcome CommitBuiltRecording(IUrlCache& cache, std::string_view pageUrl, std::string_view title,
                                       std::string_view video, const TBuiltStream& stream) {
  TRecordingOutcome outcome;
  TRecordingPlace place = PlaceRecording(cache, pageUrl, title, stream.Extension, video, stream.Held);
  struct stat status {};
  // The size goes into Content-Length and the report, so a file that cannot be examined ends the
  // matter before anything is committed.
  if (stat(stream.File.c_str(), &status) != 0) {
    outcome.Reason = "the built file is gone";
  } else if (place.UrlGb18030.empty()) {
    outcome.Reason = place.Reason;
  } else {
    TCacheCommit commit;
    commit.UrlGb18030 = place.UrlGb18030;
    commit.FileUtf8 = stream.File;
    commit.HeaderText = RecordingHeaderText(stream, static_cast<uint64_t>(status.st_size), video);
    commit.Extension = stream.Extension;
    // What the user played stays until the user deletes it, whatever the
    // pages browsed later bring into the cache.
    commit.Keeping = TEntryKeeping::UntilDeleted;
    // Zero means success; any other value goes into the reason as the error number.
    if (uint32_t error = cache.Commit(commit)) {
      outcome.Reason = "the cache refused it (error " + std::to_string(error) + ")";
    } else {
      outcome.Committed = true;
      // Reported only once the cache has taken the file, under the title without a copy number.
      ReportKeptVideo({TrimmedTitle(title, kMaxNameBase), static_cast<uint64_t>(status.st_size), stream.Cut,
                       stream.DurationSeconds});
    }
  }
  return outcome;
}

TRecordingOutcome BuildAndCommitRecording(IUrlCache& cache, const TFinishedStream& stream,
                                          const std::function<void(double)>& progress,
                                          const std::atomic<bool>& cancel) {
  TRecordingOutcome outcome;
  TBuildResult built = BuildStream(stream.Buffers, stream.Folder, progress, cancel);
  // BuildStream is given only the buffers and the folder, so the mark is carried over here for the
  // report made after the commit.
  built.Stream.Cut = stream.Cut;
  switch (built.Status) {
    case EBuildStatus::Ok:
      outcome = CommitBuiltRecording(cache, stream.PageUrl, stream.Title,
                                     stream.Video.empty() ? kPageStreamVideo : stream.Video, built.Stream);
      break;
    case EBuildStatus::Empty: outcome.Reason = "nothing playable was appended"; break;
    case EBuildStatus::Unsupported: outcome.Reason = "its formats cannot be kept: " + built.Error; break;
    case EBuildStatus::Cancelled: outcome.Reason = "there was no time left to build it"; break;
    case EBuildStatus::Failed: outcome.Reason = "it could not be built: " + built.Error; break;
  }
  // The folder goes whatever the outcome, and only after the commit has been tried, so a failed
  // recording cannot be built again from it. The error_code form keeps a failed removal from
  // throwing, and the outcome is returned unchanged.
  std::error_code error;
  std::filesystem::remove_all(stream.Folder, error);
  return outcome;
}

}  // namespace tavikon
