// Muxing ordered SourceBuffer streams into one file with GStreamer: each
// stream is read by its demuxer (qtdemux, matroskademux) from an appsrc and
// its audio and video go into one muxer (mp4mux, webmmux, matroskamux).
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "streams/Codecs.h"
#include "streams/SegmentOrder.h"

namespace tavikon::streams {

struct TMuxInput {
  EStreamFormat Format = EStreamFormat::Unknown;
  const TAppendedBytes* Bytes = nullptr;  // where the pieces' file ranges are read
  TOrderedStream Stream;
};

struct TMuxResult {
  bool Ok = false;
  bool Cancelled = false;
  std::string Error;
  double DurationSeconds = 0;
};

// Writes the muxed file to `outputPath` (which exists, created by the caller).
// `progress` gets the share of the input read, 0..1.
TMuxResult MuxStreams(const std::vector<TMuxInput>& inputs, EContainer container, const std::string& outputPath,
                      const std::function<void(double)>& progress, const std::atomic<bool>& cancel);

}  // namespace tavikon::streams
