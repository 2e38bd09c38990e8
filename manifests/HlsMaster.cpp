/*
 * Reads the variants and audio renditions of a master playlist and picks what to fetch.
 * IsHlsMaster tells which kind of playlist the lines are, ReadHlsMaster collects the entries with
 * their URLs resolved, and ChooseHlsVariant ranks them in one pass. Anything malformed among the
 * tags it reads refuses the whole master, as does a session key that HlsKeyRefusal turns down.
 */
#include "manifests/HlsMaster.h"

#include "manifests/HlsMediaPlaylist.h"
#include "manifests/MuxableCodecs.h"
#include "manifests/ReadLimits.h"
#include "manifests/TextNumbers.h"
#include "manifests/Urls.h"

namespace tavikon::follow {
namespace {

const std::string Malformed = "malformed playlist: ";

// "1280x720"; zeros when absent or malformed, as the size only ranks variants of equal bandwidth.
void ReadResolution(std::string_view text, THlsVariant& variant) {
  // Without an 'x' the width is read from the whole text, but the missing height leaves both sizes
  // unset. The bound of 65535 keeps the casts to int in range.
  const size_t x = text.find('x');
  const std::optional<uint64_t> width = ReadUnsigned(text.substr(0, x));
  const std::optional<uint64_t> height = x == std::string_view::npos ? std::nullopt : ReadUnsigned(text.substr(x + 1));
  if (width && height && *width <= 65535 && *height <= 65535) {
    variant.Width = static_cast<int>(*width);
    variant.Height = static_cast<int>(*height);
  }
}

}  // namespace

bool IsHlsMaster(const std::vector<THlsLine>& lines) {
  for (const THlsLine& line : lines)
    if (line.Name == "EXT-X-STREAM-INF") return true;
  return false;
}

TRead<THlsMaster> ReadHlsMaster(const std::vector<THlsLine>& lines, const std::string& baseUrl) {
  THlsMaster master;
  std::optional<THlsVariant> pending;  // an EXT-X-STREAM-INF waiting for its URI line
  for (const THlsLine& line : lines) {
    if (master.Variants.size() + master.Audio.size() > MaxRenditions)
      return Refused<THlsMaster>("too large (more than " + std::to_string(MaxRenditions) + " renditions)");
    if (line.IsUri) {
      // A URI that no EXT-X-STREAM-INF announced is ignored.
      if (!pending) continue;
      const std::optional<std::string> url = ResolveUrl(baseUrl, line.Value);
      if (!url) return Refused<THlsMaster>(Malformed + "variant URI " + ShownText(line.Value));
      pending->Url = *url;
      master.Variants.push_back(std::move(*pending));
      pending.reset();
      continue;
    }
    // Other tags are passed over before their attributes are parsed, so odd values in them refuse
    // nothing.
    if (line.Name != "EXT-X-STREAM-INF" && line.Name != "EXT-X-MEDIA" && line.Name != "EXT-X-SESSION-KEY") continue;
    const std::optional<THlsAttributes> attributes = ReadHlsAttributes(line.Value);
    if (!attributes) return Refused<THlsMaster>(Malformed + std::string(line.Name) + " " + ShownText(line.Value));
    if (line.Name == "EXT-X-SESSION-KEY") {
      std::string refusal = HlsKeyRefusal(*attributes, "EXT-X-SESSION-KEY");
      if (!refusal.empty()) return Refused<THlsMaster>(std::move(refusal));
    } else if (line.Name == "EXT-X-STREAM-INF") {
      // Other tags may stand between an EXT-X-STREAM-INF and its URI, but a second
      // EXT-X-STREAM-INF may not: the first would lose its URL.
      if (pending) return Refused<THlsMaster>(Malformed + "EXT-X-STREAM-INF without a URI");
      pending.emplace();
      // A missing or unreadable BANDWIDTH counts as 0, which ranks the variant low without
      // refusing it.
      pending->Bandwidth = ReadUnsigned(AttributeOf(*attributes, "BANDWIDTH")).value_or(0);
      pending->Codecs = AttributeOf(*attributes, "CODECS");
      pending->AudioGroup = AttributeOf(*attributes, "AUDIO");
      ReadResolution(AttributeOf(*attributes, "RESOLUTION"), *pending);
    } else if (AttributeOf(*attributes, "TYPE") == "AUDIO") {
      THlsAudioRendition rendition;
      rendition.GroupId = AttributeOf(*attributes, "GROUP-ID");
      rendition.Default = AttributeOf(*attributes, "DEFAULT") == "YES";
      const std::string_view uri = AttributeOf(*attributes, "URI");
      if (!uri.empty()) {
        const std::optional<std::string> url = ResolveUrl(baseUrl, uri);
        if (!url) return Refused<THlsMaster>(Malformed + "rendition URI " + ShownText(uri));
        rendition.Url = *url;
      }
      master.Audio.push_back(std::move(rendition));
    }
  }
  if (pending) return Refused<THlsMaster>(Malformed + "EXT-X-STREAM-INF without a URI");
  if (master.Variants.empty()) return Refused<THlsMaster>(Malformed + "no variant");
  return {std::move(master), {}};
}

TRead<THlsChoice> ChooseHlsVariant(const THlsMaster& master) {
  // Points into master.Variants, which stays unchanged throughout; the winner is copied at the
  // end.
  const THlsVariant* best = nullptr;
  bool bestHasVideo = false;
  std::string unsupported;
  for (const THlsVariant& variant : master.Variants) {
    const TCodecList codecs = ReadCodecList(variant.Codecs);
    if (!codecs.Unsupported.empty()) {
      // One unsupported codec rules the variant out. The first such codec is kept for the message,
      // used only if no variant remains.
      if (unsupported.empty()) unsupported = codecs.Unsupported;
      continue;
    }
    // Without CODECS, a variant with a RESOLUTION or without any other hint is taken to have video.
    const bool hasVideo = codecs.HasVideo || variant.Height > 0 || !codecs.HasAudio;
    // Video outranks bandwidth, and height breaks ties. Given audio only at 5000000, then 640x360
    // and 1280x720 both at 1200000, the second replaces the first for its video and the third wins
    // by height. On a full tie the earlier variant stays.
    const bool better =
        !best || (hasVideo && !bestHasVideo) ||
        (hasVideo == bestHasVideo && (variant.Bandwidth > best->Bandwidth ||
                                      (variant.Bandwidth == best->Bandwidth && variant.Height > best->Height)));
    if (better) {
      best = &variant;
      bestHasVideo = hasVideo;
    }
  }
  if (!best) return Refused<THlsChoice>("unsupported codecs (" + ShownText(unsupported) + ")");

  THlsChoice choice;
  choice.Video = *best;
  if (!best->AudioGroup.empty()) {
    const THlsAudioRendition* audio = nullptr;
    for (const THlsAudioRendition& rendition : master.Audio) {
      if (rendition.GroupId != best->AudioGroup) continue;
      // The first rendition of the group is the fallback; a DEFAULT one replaces it and ends the
      // search.
      if (!audio) audio = &rendition;
      if (rendition.Default) {
        audio = &rendition;
        break;
      }
    }
    // Audio also stays empty when no rendition has the variant's group, and THlsFollow then plans
    // no audio track.
    if (audio && !audio->Url.empty()) choice.Audio = *audio;
  }
  return {std::move(choice), {}};
}

}  // namespace tavikon::follow
