// A DASH manifest read into the plan of what to fetch: in every Period the
// highest-bandwidth video representation the program can mux and the
// highest-bandwidth audio representation of the first audio adaptation set,
// the Periods joined in order. A SegmentBase's segments are only known from
// its index (sidx), which the caller fetches: the plan waits for them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifests/DashXml.h"
#include "manifests/Presentation.h"
#include "manifests/Reading.h"

namespace tavikon::follow {

// One Period's segments of one track. Until the Periods are joined, a segment's Run holds the index
// of its URL pattern in the track's plan.
struct TDashPiece {
  std::vector<TSegment> Segments;
  uint32_t Init = TSegmentRun::None;  // into the track's Inits
  bool Waiting = false;  // for its SegmentBase index
};

struct TDashTrack {
  TTrackPlan Plan;  // what describes the track and its URL patterns; its Segments stay empty until the Periods are joined
  std::vector<TDashPiece> Pieces;
};

// A SegmentBase index to fetch, and where its segments go.
struct TDashIndexWait {
  TResource Index;  // the file and its indexRange
  bool Audio = false;
  size_t Piece = 0;
  double Offset = 0;  // seconds added to the index's times: the Period's start less presentationTimeOffset
  uint32_t Pattern = 0;  // of the file, in the track's plan
};

struct TDashManifest {
  TDashTrack Video;  // or the only audio, when the manifest has no video
  std::optional<TDashTrack> Audio;
  double Duration = 0;  // mediaPresentationDuration, else the Periods'; 0 when neither says
  std::vector<TDashIndexWait> Indexes;
};

// mpd: the tree ReadMpdXml made; manifestUrl: where it was loaded from. Refuses type="dynamic",
// ContentProtection, manifests whose video the program cannot mux, and more than MaxPeriods Periods,
// MaxRenditions representations or MaxSegments segments in a track.
TRead<TDashManifest> ReadDashManifest(const TXmlElement& mpd, const std::string& manifestUrl);

// Fills the piece an index waited for from the index's bytes (the range as fetched). Empty when
// read, else the refusal.
std::string TakeDashIndex(TDashManifest& manifest, const TDashIndexWait& wait, std::string_view bytes);

// The tracks' pieces joined in Period order, once no piece waits: segments numbered in order, the
// first of every Period after the first marked as a discontinuity.
TPresentation JoinDashPeriods(TDashManifest&& manifest);

}  // namespace tavikon::follow
