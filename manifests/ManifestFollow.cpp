/*
 * Picks the HLS or DASH reading by how the body begins, then drives it through the
 * TManifestReading interface. The caller fetches what Wanted() lists and hands each document to
 * Give(), until Done() or Failed(). The size of each document is checked before a reading gets it,
 * and that of the plan after each step that can make it grow. A refusal, from here or from the
 * reading, is kept in the reading and ends the exchange.
 */
#include "manifests/ManifestFollow.h"

#include <glib.h>

#include <algorithm>

#include "manifests/DashFollow.h"
#include "manifests/HlsFollow.h"
#include "manifests/ReadLimits.h"
#include "manifests/Urls.h"

namespace tavikon::follow {
namespace {

// Stands in when no reader can start, so that FReading is set even for a refused manifest and the
// methods below need no null check. It has failed from its constructor on and waits for nothing.
class TRefusedReading final : public TManifestReading {
 public:
  explicit TRefusedReading(std::string why) { Fail(std::move(why)); }
  std::vector<TResource> Waiting() const override { return {}; }
  void Take(const TResource&, std::string_view, const std::string&) override {}
};

// Serves only to recognise the kind of manifest; the reading itself is given the whole body.
std::string_view WithoutSpaceAhead(std::string_view body) {
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  while (!body.empty() && g_ascii_isspace(body.front())) body.remove_prefix(1);
  return body;
}

std::unique_ptr<TManifestReading> StartReading(const std::string& url, const std::string& body) {
  if (body.size() > MaxManifestBytes) return std::make_unique<TRefusedReading>("too large (a manifest over 4 MiB)");
  const std::string_view text = WithoutSpaceAhead(body);
  if (text.substr(0, 7) == "#EXTM3U") return std::make_unique<THlsFollow>(url, body);
  if (text.substr(0, 1) == "<") return std::make_unique<TDashFollow>(url, body);
  return std::make_unique<TRefusedReading>("not an HLS playlist or a DASH manifest");
}

// The media type without parameters, in lowercase.
std::string MediaType(const std::string& contentType) {
  // "Text/Plain; charset=utf-8" becomes "text/plain"; without a ';' find gives npos and the whole
  // string is taken.
  std::string type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && g_ascii_isspace(type.back())) type.pop_back();
  while (!type.empty() && g_ascii_isspace(type.front())) type.erase(0, 1);
  for (char& c : type) c = g_ascii_tolower(c);
  return type;
}

// A plan that holds more than its bound is refused before it is fetched: no part of it grows past
// its own bound (segments, texts, patterns), but together they might.
void BoundPlan(TManifestReading& reading) {
  if (reading.Failed()) return;
  const TPresentation& plan = reading.Plan();
  const size_t bytes = plan.Video.Bytes() + (plan.Audio ? plan.Audio->Bytes() : 0);
  if (bytes > MaxPlanBytes)
    reading.Fail("too large (a plan of " + std::to_string(bytes >> 20) + " MiB, more than " +
                 std::to_string(MaxPlanBytes >> 20) + " MiB)");
}

}  // namespace

TManifestFollow::TManifestFollow(std::string manifestUrl, std::string body, std::string)
    : FReading(StartReading(manifestUrl, body)) {
  // A manifest may complete its plan without a further document, so the bound is checked before
  // any Give().
  BoundPlan(*FReading);
}
// Defined here because destroying the unique_ptr needs the complete TManifestReading, which the
// header only declares.
TManifestFollow::~TManifestFollow() = default;
// The object moved from has no reading left, and may only be destroyed or assigned to.
TManifestFollow::TManifestFollow(TManifestFollow&&) noexcept = default;
TManifestFollow& TManifestFollow::operator=(TManifestFollow&&) noexcept = default;

std::vector<TDocumentRequest> TManifestFollow::Wanted() const {
  std::vector<TDocumentRequest> wanted;
  // The size checks in this file fail a reading from outside, so failure is tested here and not
  // left to its Waiting().
  if (FReading->Failed()) return wanted;
  for (TResource& resource : FReading->Waiting()) wanted.push_back({std::move(resource)});
  return wanted;
}

void TManifestFollow::Give(const TResource& resource, std::string body, const std::string& finalUrl) {
  if (FReading->Failed()) return;
  const std::vector<TResource> waiting = FReading->Waiting();
  // URL and range must both match, so two ranges of one URL are separate requests. This comes
  // before the size check: an oversized document nobody asked for does not fail the reading.
  if (std::find(waiting.begin(), waiting.end(), resource) == waiting.end()) return;
  if (body.size() > MaxManifestBytes) return FReading->Fail("too large (a document over 4 MiB)");
  FReading->Take(resource, body, finalUrl.empty() ? resource.Url : finalUrl);
  BoundPlan(*FReading);
}

void TManifestFollow::Refresh(const std::string& playlistUrl) {
  if (!FReading->Failed()) FReading->Refresh(playlistUrl);
}

// A refused reading may wait for nothing too, so an empty list alone does not mean there is a
// plan.
bool TManifestFollow::Done() const { return !FReading->Failed() && FReading->Waiting().empty(); }
bool TManifestFollow::Failed() const { return FReading->Failed(); }
std::string TManifestFollow::Why() const { return FReading->Why(); }
const TPresentation& TManifestFollow::Plan() const { return FReading->Plan(); }

bool IsManifestResponse(const std::string& url, const std::string& contentType) {
  const std::string type = MediaType(contentType);
  for (const char* manifest : {"application/vnd.apple.mpegurl", "application/x-mpegurl", "audio/mpegurl",
                               "audio/x-mpegurl", "application/dash+xml", "video/vnd.mpeg.dash.mpd"})
    if (type == manifest) return true;
  // Servers often label playlists as text or bytes; an HTML page or media at such a URL is none.
  const bool vague = type.empty() || type == "text/plain" || type == "application/octet-stream" ||
                     type == "binary/octet-stream" || type == "application/xml" || type == "text/xml";
  const std::string extension = PathExtension(url);
  // The extension counts only with a vague type: text/plain at a .m3u8 path passes, text/html
  // there does not.
  return vague && (extension == ".m3u8" || extension == ".mpd");
}

}  // namespace tavikon::follow
