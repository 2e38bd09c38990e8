// Reading a page's HLS or DASH manifest into the plan of what to fetch: a
// state machine that asks for the documents it still needs (media playlists,
// DASH index ranges), is given them, and ends with a plan or a one-line
// reason it refuses. No network and no main loop here: the caller fetches.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "manifests/Presentation.h"

namespace tavikon::follow {

// A media playlist, or a DASH SegmentBase index range (sidx).
struct TDocumentRequest {
  TResource Resource;
  bool operator==(const TDocumentRequest&) const = default;
};

class TManifestReading;

class TManifestFollow {
 public:
  // The manifest as the page loaded it: its final URL (after redirects), its body, its Content-Type.
  TManifestFollow(std::string manifestUrl, std::string body, std::string contentType);
  ~TManifestFollow();
  TManifestFollow(TManifestFollow&&) noexcept;
  TManifestFollow& operator=(TManifestFollow&&) noexcept;

  // Documents still needed; empty once Done() or Failed().
  std::vector<TDocumentRequest> Wanted() const;
  // One of Wanted(), fetched. finalUrl: where a redirect took the request, against which the
  // document's relative URLs resolve; empty when it was not redirected. Anything not wanted is ignored.
  void Give(const TResource& resource, std::string body, const std::string& finalUrl = {});
  // Fetch a media playlist again (its segment URLs expired): Wanted() then asks for it, and Give()
  // replaces the URLs (segment, key, map) of the track's segments by their media sequence numbers;
  // segments the new playlist no longer lists keep theirs.
  void Refresh(const std::string& playlistUrl);

  bool Done() const;
  bool Failed() const;
  // One line for standard error when Failed(): "live stream", "DRM (...)", ...
  std::string Why() const;
  const TPresentation& Plan() const;

 private:
  std::unique_ptr<TManifestReading> FReading;
};

// Whether a response is an HLS playlist or a DASH manifest: by its Content-Type, or by the
// .m3u8/.mpd ending of its URL's path.
bool IsManifestResponse(const std::string& url, const std::string& contentType);

}  // namespace tavikon::follow
