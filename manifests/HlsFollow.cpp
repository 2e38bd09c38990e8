#include "manifests/HlsFollow.h"

#include <algorithm>

#include "manifests/HlsMaster.h"
#include "manifests/HlsMediaPlaylist.h"
#include "manifests/MuxableCodecs.h"

namespace tavikon::follow {
namespace {

// The fresh URLs of the segments both copies list, matched by media sequence number; the maps' too when
// the copies have as many.
void TakeFreshUrls(TTrackPlan& track, TTrackPlan&& fresh) {
  auto from = fresh.Segments.begin();
  for (TSegment& segment : track.Segments) {
    while (from != fresh.Segments.end() && from->Sequence < segment.Sequence) ++from;
    if (from == fresh.Segments.end()) break;
    if (from->Sequence != segment.Sequence) continue;
    segment.Source = std::move(from->Source);
    if (segment.Key.Aes128 && from->Key.Aes128) segment.Key.Url = std::move(from->Key.Url);
  }
  if (fresh.Inits.size() == track.Inits.size()) track.Inits = std::move(fresh.Inits);
}

}  // namespace

THlsFollow::THlsFollow(const std::string& playlistUrl, std::string_view body) {
  const std::optional<std::vector<THlsLine>> lines = ReadHlsLines(body);
  if (!lines) {
    Fail("malformed playlist: no #EXTM3U, or too many lines");
    return;
  }
  if (!IsHlsMaster(*lines)) {
    FPlan.Video.PlaylistUrl = playlistUrl;
    ReadPlaylist(FPlan.Video, *lines, playlistUrl, false);
    return;
  }
  TRead<THlsMaster> master = ReadHlsMaster(*lines, playlistUrl);
  if (!master.Ok()) {
    Fail(master.Why);
    return;
  }
  TRead<THlsChoice> choice = ChooseHlsVariant(master.Value);
  if (!choice.Ok()) {
    Fail(choice.Why);
    return;
  }
  const THlsVariant& variant = choice.Value.Video;
  FPlan.Video.Codecs = variant.Codecs;
  FPlan.Video.Bandwidth = variant.Bandwidth;
  FPlan.Video.Width = variant.Width;
  FPlan.Video.Height = variant.Height;
  FPlan.Video.PlaylistUrl = variant.Url;
  FWaits.push_back({variant.Url, false, false});
  if (choice.Value.Audio) {
    FPlan.Audio.emplace();
    FPlan.Audio->Codecs = ReadCodecList(variant.Codecs).AudioCodecs;
    FPlan.Audio->PlaylistUrl = choice.Value.Audio->Url;
    FWaits.push_back({choice.Value.Audio->Url, true, false});
  }
}

std::vector<TResource> THlsFollow::Waiting() const {
  std::vector<TResource> waiting;
  for (const TPlaylistWait& wait : FWaits)
    if (std::find(waiting.begin(), waiting.end(), TResource{wait.Url, std::nullopt}) == waiting.end())
      waiting.push_back({wait.Url, std::nullopt});
  return waiting;
}

void THlsFollow::Take(const TResource& resource, std::string_view body, const std::string& base) {
  if (resource.Range) return;
  const std::optional<std::vector<THlsLine>> lines = ReadHlsLines(body);
  if (!lines) return Fail("malformed playlist: no #EXTM3U, or too many lines");
  if (IsHlsMaster(*lines)) return Fail("malformed playlist: a master where a media playlist belongs");
  // The video and the audio may share one playlist.
  for (auto wait = FWaits.begin(); wait != FWaits.end();) {
    if (wait->Url != resource.Url) {
      ++wait;
      continue;
    }
    ReadPlaylist(wait->Audio ? *FPlan.Audio : FPlan.Video, *lines, base, wait->Refresh);
    wait = FWaits.erase(wait);
  }
}

void THlsFollow::Refresh(const std::string& playlistUrl) {
  for (bool audio : {false, true}) {
    const TTrackPlan* track = audio ? (FPlan.Audio ? &*FPlan.Audio : nullptr) : &FPlan.Video;
    if (!track || track->PlaylistUrl != playlistUrl || track->Segments.empty()) continue;
    const bool waiting = std::any_of(FWaits.begin(), FWaits.end(), [&](const TPlaylistWait& wait) {
      return wait.Url == playlistUrl && wait.Audio == audio;
    });
    if (!waiting) FWaits.push_back({playlistUrl, audio, true});
  }
}

void THlsFollow::ReadPlaylist(TTrackPlan& track, const std::vector<THlsLine>& lines, const std::string& base,
                              bool refresh) {
  TRead<THlsMediaPlaylist> playlist = ReadHlsMediaPlaylist(lines, base);
  if (!playlist.Ok()) return Fail(refresh ? "playlist fetched again: " + playlist.Why : playlist.Why);
  if (refresh) return TakeFreshUrls(track, std::move(playlist.Value.Track));
  track.Container = playlist.Value.Track.Container;
  track.Inits = std::move(playlist.Value.Track.Inits);
  track.Segments = std::move(playlist.Value.Track.Segments);
  FPlan.Duration = std::max(FPlan.Duration, playlist.Value.Duration);
}

}  // namespace tavikon::follow
