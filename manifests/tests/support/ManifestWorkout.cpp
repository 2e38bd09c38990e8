/*
 * Splits the input into documents, feeds them to a follow in the order it asks, and checks its
 * state after each round. A finished follow is then refreshed once and checked again, and last the
 * unsplit input is read as a segment index. Every broken check aborts the process, so a caller
 * needs no result to look at.
 */
#include "ManifestWorkout.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "manifests/ManifestFollow.h"
#include "manifests/ReadLimits.h"
#include "manifests/Sidx.h"

namespace tavikon::follow::testing {
namespace {

// Unlike assert, this also stops builds that define NDEBUG.
void Check(bool promise) {
  if (!promise) abort();
}

void CheckResource(const TResource& resource) {
  Check(!resource.Url.empty() && resource.Url.size() <= MaxUrlLength);
  Check(resource.Url.compare(0, 4, "http") == 0);
  // Only receives the sum; the overflow flag is what matters. An offset of 2^64 - 10 with length
  // 100 would wrap and abort.
  uint64_t end = 0;
  if (resource.Range)
    Check(resource.Range->Length > 0 && !__builtin_add_overflow(resource.Range->Offset, resource.Range->Length, &end));
}

void CheckTrack(const TTrackPlan& track) {
  Check(track.Segments.size() <= MaxSegments);
  for (size_t i = 0; i < track.Inits.size(); ++i) CheckResource(track.InitResource(i));
  for (size_t i = 0; i < track.Segments.size(); ++i) {
    const TSegment& segment = track.Segments[i];
    CheckResource(track.SegmentResource(i));
    // A segment may have no initialization, but an index that is present must lie inside Inits.
    Check(!track.InitOf(i) || *track.InitOf(i) < track.Inits.size());
    Check(!track.KeyOf(i).Aes128 || !track.KeyOf(i).Url.empty());
    Check(std::isfinite(segment.Start) && std::isfinite(segment.Duration) && segment.Duration >= 0);
  }
}

void CheckFollow(const TManifestFollow& follow) {
  if (follow.Failed()) {
    Check(!follow.Done() && follow.Wanted().empty());
    Check(!follow.Why().empty() && follow.Why().find('\n') == std::string::npos);
    return;
  }
  for (const TDocumentRequest& request : follow.Wanted()) CheckResource(request.Resource);
  if (!follow.Done()) return;
  CheckTrack(follow.Plan().Video);
  if (follow.Plan().Audio) CheckTrack(*follow.Plan().Audio);
}

}  // namespace

void WorkOutManifest(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> documents;
  // Takes at most 16 documents; text after the sixteenth is dropped. An input without a separator,
  // even an empty one, still gives one document, so documents[0] exists.
  for (size_t at = 0; documents.size() < 16;) {
    const size_t next = input.find(DocumentSeparator, at);
    documents.emplace_back(input.substr(at, next == std::string_view::npos ? next : next - at));
    if (next == std::string_view::npos) break;
    at = next + DocumentSeparator.size();
  }
  size_t given = 1;
  // Once the documents run out, every further request gets an empty body.
  const auto nextDocument = [&] { return given < documents.size() ? documents[given++] : std::string(); };

  TManifestFollow follow("http://127.0.0.1/show/one/manifest", documents[0], "");
  for (int round = 0; round < 8 && !follow.Done() && !follow.Failed(); ++round) {
    const std::vector<TDocumentRequest> wanted = follow.Wanted();
    // A follow that is neither done nor failed must want something, or it could never advance.
    Check(!wanted.empty());
    for (const TDocumentRequest& request : wanted) follow.Give(request.Resource, nextDocument());
    CheckFollow(follow);
  }
  // Covers a follow that the manifest alone settles, for which the loop never runs.
  CheckFollow(follow);
  if (follow.Done()) {
    follow.Refresh(follow.Plan().Video.PlaylistUrl);
    for (const TDocumentRequest& request : follow.Wanted()) follow.Give(request.Resource, nextDocument());
    CheckFollow(follow);
  }

  const TSidxRead index = ReadSidx(input, 1000, 1000);
  // Exactly one holds: the read succeeded, or there is an error text.
  Check(index.Ok == index.Error.empty());
  // The fixed URL passes its own checks, leaving the range as the thing tested.
  for (const TSidxSegment& segment : index.Segments) CheckResource({"http://h/", segment.Range});
}

}  // namespace tavikon::follow::testing
