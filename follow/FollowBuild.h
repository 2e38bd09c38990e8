// Building one file from a followed presentation's fetched segments, with
// the code that builds recordings: fragmented MP4 and WebM tracks become
// recorded buffers (their init segments and media segments as appends) for
// BuildStream, MPEG-TS tracks go through MuxTransportStreams. Bounded memory
// for any length: the bytes stay in files.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "manifests/Presentation.h"
#include "streams/SegmentWait.h"
#include "streams/StreamBuild.h"

namespace tavikon::follow {

struct TFetchedSegment {
  double Start = 0;              // seconds on the presentation's timeline
  std::optional<uint32_t> Init;  // index into TFetchedTrack::InitFiles
  bool Discontinuity = false;
};

struct TFetchedTrack {
  EContainer Container = EContainer::Unknown;
  bool Audio = false;  // the separate audio rendition (else the video, maybe with its audio)
  std::vector<std::string> InitFiles;
  std::vector<TFetchedSegment> Segments;  // in time order
  // Segment i is in the file SegmentFilePrefix + i: a track may have MaxSegments of them.
  std::string SegmentFilePrefix;
  std::string SegmentFile(size_t segment) const { return SegmentFilePrefix + std::to_string(segment); }
};

// Runs on a worker thread: writes the file into `folder` (where the segment
// files are, which it removes as it has used them); `progress` gets 0..1;
// returns Cancelled soon after `cancel` becomes true. Transport stream
// tracks can be built while their segments are still being fetched:
// `waitFor` then says when each file is whole.
TBuildResult BuildFollowed(const std::vector<TFetchedTrack>& tracks, const std::string& folder,
                           const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                           const streams::TSegmentWait& waitFor = {});

// Whether tracks of these containers are built as their segments arrive
// (MPEG-TS and packed audio), rather than once all are fetched.
bool BuildsWhileFetching(const std::vector<EContainer>& containers);

}  // namespace tavikon::follow
