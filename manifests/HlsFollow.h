// Following an HLS playlist: a master names the media playlists of the
// chosen variant and audio rendition, which are then read into its tracks;
// a media playlist loaded directly is the only track.
#pragma once

#include <string>
#include <string_view>

#include "manifests/HlsTags.h"
#include "manifests/ManifestReading.h"

namespace tavikon::follow {

class THlsFollow final : public TManifestReading {
 public:
  THlsFollow(const std::string& playlistUrl, std::string_view body);
  std::vector<TResource> Waiting() const override;
  void Take(const TResource& resource, std::string_view body, const std::string& base) override;
  void Refresh(const std::string& playlistUrl) override;

 private:
  struct TPlaylistWait {
    std::string Url;
    bool Audio = false;
    bool Refresh = false;  // a fresh copy of a playlist read before
  };

  void ReadPlaylist(TTrackPlan& track, const std::vector<THlsLine>& lines, const std::string& base, bool refresh);

  std::vector<TPlaylistWait> FWaits;
};

}  // namespace tavikon::follow
