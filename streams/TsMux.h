// One file from MPEG-TS segments (and packed audio ones), as HLS serves them. Each run of segments
// that share a timeline (the segments between two discontinuities) is read by
// a demuxer of its own (streams/TsRunReader.h); its frames are moved onto the
// presentation's timeline and go, in time order, into one muxer: mp4mux when
// every stream fits MP4, matroskamux otherwise. Timestamps only grow across
// runs: audio that overlaps the end of the run before is left out, video that
// would start before that end is moved after it.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "streams/Codecs.h"
#include "streams/SegmentWait.h"

namespace tavikon::streams {

struct TTsRun {
  double Start = 0;                // seconds: where the run begins on the presentation's timeline
  std::vector<std::string> Files;  // its segments in order, each whole MPEG-TS
};

// One rendition's segments and which of its streams go into the file.
struct TTsInput {
  std::vector<TTsRun> Runs;
  bool PackedAudio = false;  // the segments are ADTS AAC, MP3 or AC-3 with ID3 tags, not MPEG-TS
  bool TakeVideo = true;
  bool TakeAudio = true;
};

struct TTsMuxResult {
  bool Ok = false;
  bool Cancelled = false;
  std::string Error;
  EContainer Container = EContainer::None;
  bool HasVideo = false;
  double DurationSeconds = 0;
};

// Writes the file to `outputPath` (which exists, made by the caller). The
// video comes from the first input that takes video and has it, the audio
// likewise. Runs on a worker thread; `progress` gets the share of the input
// read, 0..1; returns soon after `cancel` becomes true. With `waitFor`, each
// segment is read once it says the file is whole: time spent waiting for
// the fetch is not a stall.
TTsMuxResult MuxTransportStreams(const std::vector<TTsInput>& inputs, const std::string& outputPath,
                                 const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                                 const TSegmentWait& waitFor = {});

}  // namespace tavikon::streams
