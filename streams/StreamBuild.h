// One playable file from what a page appended to its SourceBuffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/KeptVideo.h"

namespace tavikon {

// One SourceBuffer's appends as recorded: the bytes of each append written one after another into DataFile.
struct TRecordedAppend {
  uint64_t Offset = 0;         // in DataFile
  uint64_t Size = 0;
  double TimestampOffset = 0;  // seconds: the SourceBuffer's timestampOffset when this append was made
  bool SequenceMode = false;   // its mode was "sequence"
};

struct TRecordedBuffer {
  std::string MimeType;        // as given to addSourceBuffer, e.g. video/mp4; codecs="avc1.64001f"
  std::string DataFile;        // UTF-8 path
  std::vector<TRecordedAppend> Appends;
};

// A span of time, in seconds.
struct TTimeRange {
  double Start = 0;
  double End = 0;
  bool operator==(const TTimeRange&) const = default;
};

struct TBuiltStream {
  std::string File;            // UTF-8 path of the playable file, inside outputFolder
  std::string Extension;       // "mp4", "webm" or "mkv"
  std::string ContentType;     // e.g. "video/mp4", "video/webm", "video/x-matroska", "audio/mp4"
  double DurationSeconds = 0;  // media time the file covers
  // The times it holds as the page presented them (its media times plus the
  // buffers' timestampOffset), in order and apart; in the file they follow
  // each other with the gaps between them closed.
  std::vector<TTimeRange> Held;
  // Whether it stops short of what was played or presented (the disk could
  // spare no more, or its fetch was stopped): it holds what came up to there.
  EKeptPart Cut = EKeptPart::Whole;
};

enum class EBuildStatus { Ok, Empty, Unsupported, Cancelled, Failed };

struct TBuildResult {
  EBuildStatus Status = EBuildStatus::Failed;
  TBuiltStream Stream;
  std::string Error;
};

// Runs on a worker thread; calls progress with 0..1; returns Cancelled soon after cancel becomes true.
TBuildResult BuildStream(const std::vector<TRecordedBuffer>& buffers, const std::string& outputFolder,
                         const std::function<void(double)>& progress, const std::atomic<bool>& cancel);

}  // namespace tavikon
