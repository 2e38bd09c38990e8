/*
 * Builds the track plan of an HLS stream from playlists that arrive one at a time. The constructor
 * reads a media playlist at once, or picks a variant from a master and queues its playlists in
 * FWaits. Waiting reports the queued URLs, and Take matches a fetched body to its waits, reads it
 * into the right track and drops them. Refresh queues a playlist that was already read, and its
 * next Take replaces URLs and byte ranges while the timeline stays as it was.
 */
#include "manifests/HlsFollow.h"

#include <algorithm>
#include <map>

#include "manifests/HlsMaster.h"
#include "manifests/HlsMediaPlaylist.h"
#include "manifests/MuxableCodecs.h"

namespace tavikon::follow {
namespace {

// The fresh URLs of the segments both copies list, matched by media sequence number; the maps' too when
// the copies have as many. The track's text pool is made anew with the texts its URLs now use, so
// fetching the playlist again and again does not grow it.
void TakeFreshUrls(TTrackPlan& track, TTrackPlan&& fresh) {
  // URL values of the Text kind are indexes into this pool, so the old pool must outlive the
  // copying below: every URL that stays is looked up in it and added to the new one.
  TTrackPlan old;
  old.Texts = std::move(track.Texts);
  track.Texts.clear();
  const auto copy = [&](const TTrackPlan& from, TUrlRef url, uint32_t patterns) {
    // Fresh pattern numbers are shifted past the track's own. With one pattern in the track, fresh
    // pattern 0 becomes 1; URLs the track already had pass 0 and keep theirs.
    url.Pattern += patterns;
    if (track.Patterns[url.Pattern].Kind == TUrlPattern::EKind::Text) url.Value = track.AddText(from.TextOf(url.Value));
    return url;
  };
  // Taken before the append, as the place where the fresh patterns begin. Appending leaves the
  // pattern indexes in existing runs and URLs valid.
  const auto freshPatterns = static_cast<uint32_t>(track.Patterns.size());
  for (TUrlPattern& pattern : fresh.Patterns) track.Patterns.push_back(std::move(pattern));
  for (TUrlRef& url : track.KeyUrls) url = copy(old, url, 0);
  // The old key URLs keep their places, so existing Keys entries still point right. With two of
  // them, the fresh key URL 0 becomes 2.
  const auto freshKeyUrls = static_cast<uint32_t>(track.KeyUrls.size());
  for (const TUrlRef& url : fresh.KeyUrls) track.KeyUrls.push_back(copy(fresh, url, freshPatterns));
  // Maps are paired by position, which means something only when the counts agree. Either way the
  // indexes that runs hold into Inits stay valid.
  if (fresh.Inits.size() == track.Inits.size()) {
    for (size_t i = 0; i < fresh.Inits.size(); ++i)
      track.Inits[i] = {copy(fresh, fresh.Inits[i].Url, freshPatterns), fresh.Inits[i].Range};
  } else {
    for (TInit& init : track.Inits) init.Url = copy(old, init.Url, 0);
  }

  // Segments that shared a run may now differ in pattern or key, so the runs are built again. Each
  // segment's Run still indexes this old list until it is replaced at the end of the loop.
  const std::vector<TSegmentRun> runs = std::move(track.Runs);
  track.Runs.clear();
  // A segment keeps its key's IV and takes the fresh key's URL: one entry per pair, made once.
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> freshKeys;
  // Both lists ascend by sequence number, so one forward pass is enough. With 5, 6, 7, 8 in the
  // track and 6, 7, 9 fresh, segments 6 and 7 take fresh URLs, while 5 and 8 keep their old ones.
  size_t from = 0;
  for (size_t i = 0; i < track.Segments.size(); ++i) {
    TSegment& segment = track.Segments[i];
    TSegmentRun run = runs[segment.Run];
    const uint64_t sequence = track.SequenceOf(i);
    while (from < fresh.Segments.size() && fresh.SequenceOf(from) < sequence) ++from;
    if (from < fresh.Segments.size() && fresh.SequenceOf(from) == sequence) {
      const TSegment& source = fresh.Segments[from];
      const TSegmentRun& freshRun = fresh.Runs[source.Run];
      const TUrlRef url = copy(fresh, {freshRun.Pattern, source.Value}, freshPatterns);
      run.Pattern = url.Pattern;
      segment.Value = url.Value;
      segment.Range = source.Range;
      // When either copy has no key for the segment, the run keeps the key index it had.
      if (run.Key != TSegmentRun::None && freshRun.Key != TSegmentRun::None) {
        const uint32_t keyUrl = freshKeyUrls + fresh.Keys[freshRun.Key].Url;
        // The size before the append is the index the new entry will get. Later segments with the
        // same old key and fresh URL find it here instead of adding another.
        auto [known, added] = freshKeys.try_emplace({run.Key, keyUrl}, static_cast<uint32_t>(track.Keys.size()));
        if (added) {
          TKeyEntry key = track.Keys[run.Key];
          key.Url = keyUrl;
          track.Keys.push_back(key);
        }
        run.Key = known->second;
      }
    } else {
      segment.Value = copy(old, {run.Pattern, segment.Value}, 0).Value;
    }
    segment.Run = track.RunFor(run);
  }
}

}  // namespace

THlsFollow::THlsFollow(const std::string& playlistUrl, std::string_view body) {
  const std::optional<std::vector<THlsLine>> lines = ReadHlsLines(body);
  if (!lines) {
    Fail("malformed playlist: no #EXTM3U, or too many lines");
    return;
  }
  if (!IsHlsMaster(*lines)) {
    // Set before reading, because ReadPlaylist carries PlaylistUrl over and Refresh finds the
    // track by it.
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
  // Playlists are asked for whole, as Waiting gives them no range, so a ranged resource is not one
  // of them.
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
    // The wait was matched by the URL asked for, while the playlist's relative URIs resolve
    // against base.
    ReadPlaylist(wait->Audio ? *FPlan.Audio : FPlan.Video, *lines, base, wait->Refresh);
    wait = FWaits.erase(wait);
  }
}

void THlsFollow::Refresh(const std::string& playlistUrl) {
  for (bool audio : {false, true}) {
    const TTrackPlan* track = audio ? (FPlan.Audio ? &*FPlan.Audio : nullptr) : &FPlan.Video;
    // A track without segments has not been read yet, so there is nothing to refresh.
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
  // What the master said of the track stays; the rest is the playlist's.
  TTrackPlan read = std::move(playlist.Value.Track);
  read.Codecs = std::move(track.Codecs);
  read.Bandwidth = track.Bandwidth;
  read.Width = track.Width;
  read.Height = track.Height;
  read.PlaylistUrl = std::move(track.PlaylistUrl);
  track = std::move(read);
  // The plan lasts as long as its longest track: 600 s of video with 600.5 s of audio gives 600.5.
  FPlan.Duration = std::max(FPlan.Duration, playlist.Value.Duration);
}

}  // namespace tavikon::follow
