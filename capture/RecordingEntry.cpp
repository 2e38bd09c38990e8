#include "capture/RecordingEntry.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "capture/CapturePolicy.h"
#include "capture/FollowedRecording.h"
#include "capture/Validators.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

// As the library cuts the base of a file name (in UTF-8 bytes).
constexpr size_t kMaxNameBase = 96;
constexpr char kDurationHeader[] = "X-Recorded-Duration";

std::string CutUtf8(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

std::string PercentEscape(std::string_view text) {
  std::string escaped;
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

std::string TrimmedTitle(std::string_view title) {
  size_t first = title.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return "video";
  size_t last = title.find_last_not_of(" \t\r\n");
  return CutUtf8(title.substr(first, last - first + 1), kMaxNameBase);
}

}  // namespace

std::string RecordingEntryUrl(std::string_view pageUrl, std::string_view title, std::string_view extension) {
  return CacheUrl(pageUrl) + kRecordingMark + PercentEscape(TrimmedTitle(title)) + "." + std::string(extension);
}

std::string RecordingHeaderText(const TBuiltStream& stream, uint64_t size) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3f", stream.DurationSeconds);
  return "HTTP/1.1 200 OK\r\nContent-Type: " + stream.ContentType + "\r\nContent-Length: " + std::to_string(size) +
         "\r\n" + kDurationHeader + ": " + duration + "\r\n\r\n";
}

std::optional<double> RecordedDuration(std::string_view headerText) {
  std::optional<std::string> value = ParseHeaderText(headerText).Header(kDurationHeader);
  double seconds = 0;
  if (!value) return std::nullopt;
  auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), seconds);
  if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return seconds;
}

TRecordingOutcome BuildAndCommitRecording(IUrlCache& cache, const TFinishedStream& stream,
                                          const std::function<void(double)>& progress,
                                          const std::atomic<bool>& cancel) {
  TRecordingOutcome outcome;
  TBuildResult built = BuildStream(stream.Buffers, stream.Folder, progress, cancel);
  switch (built.Status) {
    case EBuildStatus::Ok: {
      std::string url = RecordingEntryUrl(stream.PageUrl, stream.Title, built.Stream.Extension);
      std::string urlGb18030 = Utf8ToGb18030(url);
      struct stat status {};
      std::optional<TCachedEntry> earlier = cache.Find(urlGb18030);
      std::optional<double> covered = earlier ? RecordedDuration(earlier->HeaderText) : std::nullopt;
      if (stat(built.Stream.File.c_str(), &status) != 0) {
        outcome.Reason = "the built file is gone";
      } else if (earlier && IsWholeRecording(earlier->HeaderText)) {
        outcome.Reason = "the whole video is kept already";
      } else if (covered && *covered >= built.Stream.DurationSeconds) {
        outcome.Reason = "an earlier recording of it covers as much time";
      } else {
        TCacheCommit commit;
        commit.UrlGb18030 = urlGb18030;
        commit.FileUtf8 = built.Stream.File;
        commit.HeaderText = RecordingHeaderText(built.Stream, static_cast<uint64_t>(status.st_size));
        commit.Extension = built.Stream.Extension;
        if (uint32_t error = cache.Commit(commit)) {
          outcome.Reason = "the cache refused it (error " + std::to_string(error) + ")";
        } else {
          outcome.Committed = true;
        }
      }
      break;
    }
    case EBuildStatus::Empty: outcome.Reason = "nothing playable was appended"; break;
    case EBuildStatus::Unsupported: outcome.Reason = "its formats cannot be kept: " + built.Error; break;
    case EBuildStatus::Cancelled: outcome.Reason = "there was no time left to build it"; break;
    case EBuildStatus::Failed: outcome.Reason = "it could not be built: " + built.Error; break;
  }
  std::error_code error;
  std::filesystem::remove_all(stream.Folder, error);
  return outcome;
}

}  // namespace tavikon
