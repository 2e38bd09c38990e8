#pragma once
// Which HLS and DASH manifests the program follows: those the page on show
// loaded and plays from, each at most once in a run. A page plays from its
// manifests once one of its SourceBuffers receives an append (then every
// manifest it loaded, before or after, counts), or when a media element
// takes a manifest as its source. A player loads an HLS master playlist and
// then the media playlists of the renditions it plays; those are the
// master's, not videos of their own. A page that uses Encrypted Media
// Extensions follows nothing.
//
// Each manifest is the video of the frame that loaded it: the program's own
// script in that frame says which (LoadedIn), since the view's loads name
// no frame. A load the view saw waits for that word until Release; then it
// is taken as the page's own.
//
// Everything here comes from the page, so counts are bounded.

#include <cstdint>
#include <deque>
#include <optional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tavikon {

// What a manifest's body is.
enum class EManifestKind { HlsMaster, HlsMedia, Dash };
EManifestKind ManifestKindOf(std::string_view body);

// One manifest to look at: the glue fetches its body and answers Decide.
struct TManifestTicket {
  std::string Url;
  std::string ContentType;  // as the page's load of it had it, if seen
  uint32_t Page = 0;        // the page it was loaded by
  std::string FrameUrl;     // the frame that loaded it; "" when not known
};

class TPageManifests {
 public:
  // The page on show loads at most maxPerPage manifests that count; a run
  // remembers at most maxFollowed manifests it took.
  explicit TPageManifests(size_t maxPerPage = 64, size_t maxFollowed = 4096);

  // Another page is on show: what the one before loaded is forgotten (what
  // it already follows goes on).
  void PageShown();
  uint32_t Page() const { return FPage; }

  // The page loaded a manifest (its address after redirects). True when
  // it waits to learn its frame: Release then ends the wait.
  bool Loaded(const std::string& url, const std::string& contentType = "");
  // The frame at frameUrl loaded url, which may be a manifest.
  void LoadedIn(const std::string& url, const std::string& frameUrl);
  // The loads that wait for their frame wait no more.
  void Release();
  // A media element of the frame at frameUrl takes url as its source;
  // namedAsManifest when its address names a manifest, which then counts
  // even before its load was seen.
  void MediaSource(const std::string& url, bool namedAsManifest, const std::string& frameUrl = "");
  // A SourceBuffer of the page received an append.
  void Plays();
  // The page uses Encrypted Media Extensions; true the first time for a
  // page that loaded manifests (then one line says why nothing is followed).
  bool Encrypted();
  bool PageEncrypted() const { return FEncrypted; }

  // The next manifest the page plays from that no page has had followed in
  // this run; it is taken.
  std::optional<TManifestTicket> Next();
  // Whether a taken manifest, whose body is of this kind, is followed: not
  // when it is a media playlist of a page that loaded a master before it.
  bool Decide(const TManifestTicket& ticket, EManifestKind kind);

 private:
  struct TLoad {
    std::string Url;
    std::string ContentType;
    bool Played = false;
    std::string FrameUrl;
    bool Waiting = false;  // for its frame
  };
  TLoad* Find(const std::string& url);
  void Remember(const std::string& url);

  size_t FMaxPerPage;
  size_t FMaxFollowed;
  uint32_t FPage = 0;
  std::vector<TLoad> FLoads;
  // The frames the page's frames said loaded which addresses, first word kept.
  std::map<std::string, std::string> FFrames;
  bool FPlays = false;
  bool FEncrypted = false;
  bool FMasterSeen = false;
  // The manifests taken in this run, oldest first, and whether each was
  // found to be an HLS master.
  std::map<std::string, bool> FTaken;
  std::deque<std::string> FTakenOrder;
};

}  // namespace tavikon
