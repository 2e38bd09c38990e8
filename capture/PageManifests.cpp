/*
 * Keeps the list of manifests the page on show has loaded and hands them out one by one to be
 * followed. Loaded, LoadedIn and MediaSource fill the list in whatever order the events arrive;
 * Next gives a ticket for a load that is played and no longer waits for its frame, and Decide
 * settles it once the body's kind is known. PageShown clears what belongs to the page, while
 * FTaken and FTakenOrder last across pages.
 */
#include "capture/PageManifests.h"

#include <algorithm>

namespace tavikon {

EManifestKind ManifestKindOf(std::string_view body) {
  // A byte order mark or blank lines may come before the tag.
  size_t start = body.find_first_not_of("\xEF\xBB\xBF \t\r\n");
  // Whatever lacks the tag is called Dash, an empty body included; nothing here checks that it is
  // a DASH manifest.
  if (start == std::string_view::npos || body.compare(start, 7, "#EXTM3U") != 0) return EManifestKind::Dash;
  return body.find("#EXT-X-STREAM-INF") != std::string_view::npos ? EManifestKind::HlsMaster
                                                                  : EManifestKind::HlsMedia;
}

TPageManifests::TPageManifests(size_t maxPerPage, size_t maxFollowed)
    : FMaxPerPage(maxPerPage), FMaxFollowed(maxFollowed) {}

void TPageManifests::PageShown() {
  // The new number lets Decide recognise tickets handed out for an earlier page.
  ++FPage;
  FLoads.clear();
  FFrames.clear();
  FPlays = false;
  FEncrypted = false;
  FMasterSeen = false;
}

TPageManifests::TLoad* TPageManifests::Find(const std::string& url) {
  auto found = std::find_if(FLoads.begin(), FLoads.end(), [&](const TLoad& load) { return load.Url == url; });
  return found == FLoads.end() ? nullptr : &*found;
}

bool TPageManifests::Loaded(const std::string& url, const std::string& contentType) {
  // A repeated load adds no second entry; it can only fill in a content type that was missing.
  if (TLoad* load = Find(url)) {
    if (load->ContentType.empty()) load->ContentType = contentType;
    return load->Waiting;
  }
  if (FLoads.size() >= FMaxPerPage) return false;
  auto frame = FFrames.find(url);
  const bool known = frame != FFrames.end();
  // The frame's word may come before the view's load; then the frame is known already and the load
  // need not wait.
  FLoads.push_back({url, contentType, false, known ? frame->second : "", !known});
  return !known;
}

void TPageManifests::LoadedIn(const std::string& url, const std::string& frameUrl) {
  if (FFrames.size() < FMaxPerPage) FFrames.emplace(url, frameUrl);
  TLoad* load = Find(url);
  if (load && load->Waiting) {
    load->FrameUrl = frameUrl;
    load->Waiting = false;
  }
}

void TPageManifests::Release() {
  for (TLoad& load : FLoads) load.Waiting = false;
}

void TPageManifests::MediaSource(const std::string& url, bool namedAsManifest, const std::string& frameUrl) {
  TLoad* load = Find(url);
  if (!load && namedAsManifest && FLoads.size() < FMaxPerPage)
    load = &FLoads.emplace_back(TLoad{url, "", false, frameUrl, false});
  if (!load) return;
  load->Played = true;
  if (load->Waiting) {
    load->FrameUrl = frameUrl;
    load->Waiting = false;
  }
}

void TPageManifests::Plays() { FPlays = true; }

bool TPageManifests::Encrypted() {
  const bool first = !FEncrypted && !FLoads.empty();
  FEncrypted = true;
  return first;
}

std::optional<TManifestTicket> TPageManifests::Next() {
  if (FEncrypted) return std::nullopt;
  for (TLoad& load : FLoads) {
    if (!(FPlays || load.Played) || load.Waiting) continue;
    if (auto taken = FTaken.find(load.Url); taken != FTaken.end()) {
      // A master followed already: the page's media playlists after it
      // are its renditions (a reload, or a switch to another).
      FMasterSeen = FMasterSeen || taken->second;
      continue;
    }
    // Taken before it is handed out, so the next call passes over it even if Decide is never
    // called.
    Remember(load.Url);
    return TManifestTicket{load.Url, load.ContentType, FPage, load.FrameUrl};
  }
  return std::nullopt;
}

void TPageManifests::Remember(const std::string& url) {
  // The map and the queue hold the same addresses; both drop the oldest together, and that
  // manifest could then be taken again.
  if (FTakenOrder.size() >= FMaxFollowed) {
    FTaken.erase(FTakenOrder.front());
    FTakenOrder.pop_front();
  }
  FTaken[url] = false;
  FTakenOrder.push_back(url);
}

bool TPageManifests::Decide(const TManifestTicket& ticket, EManifestKind kind) {
  const bool samePage = ticket.Page == FPage;
  if (samePage && FEncrypted) return false;
  if (kind == EManifestKind::HlsMaster) {
    // The entry may have been dropped meanwhile; find, unlike the index operator, does not add one
    // that FTakenOrder lacks.
    if (auto taken = FTaken.find(ticket.Url); taken != FTaken.end()) taken->second = true;
    if (samePage) FMasterSeen = true;
  }
  // Once the page is left, whether it had a master is no longer known: a
  // media playlist of it is left alone rather than followed twice.
  return kind != EManifestKind::HlsMedia || (samePage && !FMasterSeen);
}

}  // namespace tavikon
