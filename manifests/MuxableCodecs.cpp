/*
 * Sorts the entries of a codec list into video, audio, text and unsupported by the part before the
 * first dot, and sums them up in a TCodecList. For mp4a that part is not enough, and the object
 * type after it decides. An unsupported entry does not stop the reading: the flags still cover the
 * rest of the list.
 */
#include "manifests/MuxableCodecs.h"

#include <glib.h>

namespace tavikon::follow {
namespace {

enum class ECodecKind { Video, Audio, Text, Unsupported };

// Sizes are compared first, since a comparison bounded by the name's length would let "vp8x" pass
// as "vp8".
bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (value.size() == name.size() && g_ascii_strncasecmp(value.data(), name.data(), name.size()) == 0) return true;
  return false;
}

ECodecKind KindOf(std::string_view codec) {
  const size_t dot = codec.find('.');
  const std::string_view family = codec.substr(0, dot);
  if (IsOneOf(family, {"avc1", "avc3", "hvc1", "hev1", "vp08", "vp8", "vp09", "vp9", "av01"})) return ECodecKind::Video;
  if (IsOneOf(family, {"ac-3", "ec-3", "opus", "mp3", "vorbis"})) return ECodecKind::Audio;
  if (IsOneOf(family, {"mp4a"})) {
    // The object type after "mp4a.": AAC (40, 66-68), MP3 (69, 6B), AC-3 (A5), E-AC-3 (A6).
    if (dot == std::string_view::npos) return ECodecKind::Audio;
    // In "mp4a.40.2" the dots are at 4 and 7, so 7 - 4 - 1 = 2 characters give "40". Without a
    // second dot the count is huge and substr cuts it to the end.
    const std::string_view type = codec.substr(dot + 1, codec.find('.', dot + 1) - dot - 1);
    return IsOneOf(type, {"40", "66", "67", "68", "69", "6b", "a5", "a6"}) ? ECodecKind::Audio
                                                                           : ECodecKind::Unsupported;
  }
  if (IsOneOf(family, {"wvtt", "stpp", "tx3g", "c608", "c708"})) return ECodecKind::Text;
  // A family not listed above is unsupported, so a new codec has to be added here before it is
  // accepted.
  return ECodecKind::Unsupported;
}

}  // namespace

TCodecList ReadCodecList(std::string_view codecs) {
  TCodecList list;
  while (!codecs.empty()) {
    const size_t comma = codecs.find(',');
    std::string_view entry = codecs.substr(0, comma);
    codecs = comma == std::string_view::npos ? std::string_view() : codecs.substr(comma + 1);
    while (!entry.empty() && g_ascii_isspace(entry.front())) entry.remove_prefix(1);
    while (!entry.empty() && g_ascii_isspace(entry.back())) entry.remove_suffix(1);
    // Stray commas, as in "avc1,,mp4a", are passed over and are not unsupported entries.
    if (entry.empty()) continue;
    switch (KindOf(entry)) {
      case ECodecKind::Video:
        list.HasVideo = true;
        break;
      case ECodecKind::Audio:
        list.HasAudio = true;
        if (!list.AudioCodecs.empty()) list.AudioCodecs += ',';
        list.AudioCodecs += entry;
        break;
      case ECodecKind::Text:
        break;
      case ECodecKind::Unsupported:
        if (list.Unsupported.empty()) list.Unsupported = entry;
        break;
    }
  }
  return list;
}

}  // namespace tavikon::follow
