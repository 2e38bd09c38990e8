/*
 * Maps codec names to families and picks a container by elimination: MP4 and WebM both start as
 * possible, and a track can strike out either. The extension follows from the container alone, the
 * content type also from whether there is video.
 */
#include "streams/Codecs.h"

#include <algorithm>
#include <utility>

namespace tavikon::streams {

std::string CodecFamily(const std::string& codec) {
  static const std::pair<const char*, const char*> names[] = {
      {"avc1", "h264"},   {"avc3", "h264"},   {"V_MPEG4/ISO/AVC", "h264"},
      {"hvc1", "h265"},   {"hev1", "h265"},   {"V_MPEGH/ISO/HEVC", "h265"},
      {"mp4a", "aac"},    {"A_AAC", "aac"},   {"A_AAC/MPEG4/LC", "aac"},  {"A_AAC/MPEG2/LC", "aac"},
      {".mp3", "mp3"},    {"A_MPEG/L3", "mp3"},
      {"vp08", "vp8"},    {"V_VP8", "vp8"},   {"vp09", "vp9"},  {"V_VP9", "vp9"},
      {"av01", "av1"},    {"V_AV1", "av1"},   {"Opus", "opus"}, {"A_OPUS", "opus"},
      {"A_VORBIS", "vorbis"},
      {"ac-3", "ac3"},    {"A_AC3", "ac3"},   {"ec-3", "eac3"}, {"A_EAC3", "eac3"},
      {"fLaC", "flac"},   {"A_FLAC", "flac"},
  };
  // The whole name must match, case included: avc1.64001f finds nothing and gives an empty family.
  for (const auto& [name, family] : names)
    if (codec == name) return family;
  return {};
}

EContainer ChooseContainer(const std::vector<TTrack>& tracks) {
  static const std::string mp4Codecs[] = {"h264", "h265", "aac", "mp3"};
  static const std::string webmCodecs[] = {"vp8", "vp9", "av1", "opus", "vorbis"};
  bool mp4 = true, webm = true, any = false;
  for (const TTrack& track : tracks) {
    // Neither counts as a track nor fails as unknown, so a stream of such tracks alone ends as
    // None.
    if (track.Kind == ETrackKind::Other) continue;
    std::string family = CodecFamily(track.Codec);
    if (family.empty()) return EContainer::None;
    any = true;
    mp4 = mp4 && std::find(std::begin(mp4Codecs), std::end(mp4Codecs), family) != std::end(mp4Codecs);
    webm = webm && std::find(std::begin(webmCodecs), std::end(webmCodecs), family) != std::end(webmCodecs);
  }
  if (!any) return EContainer::None;
  // H.264 with Opus strikes out both and gives Matroska. AC-3, E-AC-3 and FLAC are in neither
  // list, so one such track is enough for Matroska.
  return mp4 ? EContainer::Mp4 : webm ? EContainer::Webm : EContainer::Matroska;
}

const char* ExtensionOf(EContainer container) {
  switch (container) {
    case EContainer::Mp4: return "mp4";
    case EContainer::Webm: return "webm";
    case EContainer::Matroska: return "mkv";
    case EContainer::None: break;
  }
  return "";
}

std::string ContentTypeOf(EContainer container, bool hasVideo) {
  std::string kind = hasVideo ? "video/" : "audio/";
  switch (container) {
    case EContainer::Mp4: return kind + "mp4";
    case EContainer::Webm: return kind + "webm";
    case EContainer::Matroska: return kind + "x-matroska";
    case EContainer::None: break;
  }
  return "";
}

}  // namespace tavikon::streams
