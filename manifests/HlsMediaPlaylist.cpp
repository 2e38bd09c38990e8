/*
 * Reads a finished HLS media playlist into one track: its segments, keys, maps and pooled URL
 * texts. TMediaPlaylistReader walks the lines in order; tags set its fields, and each URI line
 * turns them into a segment in AddSegment. A key or map holds for the segments after it until the
 * next one, while duration, range and gap belong to one segment. Helpers return an empty string to
 * go on or a reason that ends the read, and ReadHlsMediaPlaylist turns a reason into a refusal.
 */
#include "manifests/HlsMediaPlaylist.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <map>

#include "manifests/ReadLimits.h"
#include "manifests/TextNumbers.h"
#include "manifests/Urls.h"

namespace tavikon::follow {
namespace {

const std::string Malformed = "malformed playlist: ";

// "1000@500" gives Length 1000 and Offset 500, bytes 500 to 1499. Without an offset, a segment
// continues the range before it and a map starts at 0.
struct TRangeSpec {
  uint64_t Length = 0;
  std::optional<uint64_t> Offset;
};

// "length[@offset]", as EXT-X-BYTERANGE and EXT-X-MAP's BYTERANGE give it.
std::optional<TRangeSpec> ReadRangeSpec(std::string_view text) {
  const size_t at = text.find('@');
  TRangeSpec spec;
  const std::optional<uint64_t> length = ReadUnsigned(text.substr(0, at));
  if (!length || *length == 0) return std::nullopt;
  spec.Length = *length;
  if (at != std::string_view::npos) {
    spec.Offset = ReadUnsigned(text.substr(at + 1));
    if (!spec.Offset) return std::nullopt;
  }
  // Only the overflow check matters; the end itself is not kept.
  uint64_t end = 0;
  if (__builtin_add_overflow(spec.Offset.value_or(0), spec.Length, &end)) return std::nullopt;
  return spec;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "0x" and up to 32 hex digits, right-aligned in 16 bytes.
std::optional<std::array<uint8_t, 16>> ReadIv(std::string_view text) {
  // At least one digit must follow the prefix.
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  text.remove_prefix(2);
  if (text.size() > 32) return std::nullopt;
  std::array<uint8_t, 16> iv{};
  for (size_t i = 0; i < text.size(); ++i) {
    const int digit = HexDigit(text[text.size() - 1 - i]);
    if (digit < 0) return std::nullopt;
    // Digits are taken from the last one back, two to a byte, low half first. For "0x1A2", '2' and
    // 'A' make byte 15 equal 0xA2 and '1' makes byte 14 equal 0x01; the bytes before stay zero.
    iv[15 - i / 2] |= static_cast<uint8_t>(digit << (i % 2 ? 4 : 0));
  }
  return iv;
}

// A URI as the playlist wrote it, without the whitespace around it that ResolveUrl drops too.
std::string_view Trimmed(std::string_view uri) {
  while (!uri.empty() && g_ascii_isspace(uri.front())) uri.remove_prefix(1);
  while (!uri.empty() && g_ascii_isspace(uri.back())) uri.remove_suffix(1);
  return uri;
}

EContainer ContainerOf(const std::string& firstSegmentUrl, const std::string& mapUrl) {
  // A map decides alone, whatever the segments are called: WebM by its extension, otherwise MP4.
  if (!mapUrl.empty()) return PathExtension(mapUrl) == ".webm" ? EContainer::Webm : EContainer::Mp4;
  const std::string extension = PathExtension(firstSegmentUrl);
  for (const char* packed : {".aac", ".mp3", ".ac3", ".ec3", ".eac3"})
    if (extension == packed) return EContainer::PackedAudio;
  for (const char* mp4 : {".mp4", ".m4s", ".m4v", ".m4a", ".cmfv", ".cmfa"})
    if (extension == mp4) return EContainer::Mp4;
  if (extension == ".webm") return EContainer::Webm;
  return EContainer::Ts;  // what HLS segments are when nothing says otherwise
}

// The segments as the tags before each URI describe them.
class TMediaPlaylistReader {
 public:
  // Every URI of the playlist resolves against its URL: the track's one pattern.
  explicit TMediaPlaylistReader(const std::string& baseUrl) : FBaseUrl(baseUrl), FResolver(baseUrl) {
    // This is pattern 0, the one that all URLs of the track name. Being of the Text kind, it makes
    // their values indexes into the text pool.
    FPlaylist.Track.Patterns.push_back(UrlPattern(TUrlPattern::EKind::Text, baseUrl));
  }

  std::string Read(const std::vector<THlsLine>& lines) {
    const size_t uris = static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [](const THlsLine& line) { return line.IsUri; }));
    // The count of URI lines sizes the list in one step, capped so that a huge playlist reserves
    // no more than would be accepted.
    FPlaylist.Track.Segments.reserve(std::min(uris, MaxSegments));
    for (const THlsLine& line : lines) {
      std::string why = line.IsUri ? AddSegment(line.Value) : ReadTag(line.Name, line.Value);
      if (!why.empty()) return why;
    }
    // Checked after the last line, since EXT-X-ENDLIST counts wherever it stands.
    if (!FEnded) return "live stream (no EXT-X-ENDLIST)";
    if (FPlaylist.Track.Segments.empty()) return Malformed + "no segments";
    FPlaylist.Track.Texts.shrink_to_fit();
    FPlaylist.Track.Container = ContainerOf(FFirstUrl, FMapUrl);
    return {};
  }

  // Not const, so that the caller can move the result out. It is complete only after Read returned
  // an empty string.
  THlsMediaPlaylist& Playlist() { return FPlaylist; }

 private:
  std::string ReadTag(std::string_view name, std::string_view value) {
    if (name == "EXTINF") {
      // Only the part before the comma is the duration: "9.009,Title" gives 9.009. Without a comma
      // the whole value is read.
      FDuration = ReadSeconds(value.substr(0, value.find(',')));
      if (!FDuration) return Malformed + "EXTINF " + ShownText(value);
    } else if (name == "EXT-X-BYTERANGE") {
      FRange = ReadRangeSpec(value);
      if (!FRange) return Malformed + "EXT-X-BYTERANGE " + ShownText(value);
    } else if (name == "EXT-X-MEDIA-SEQUENCE") {
      const std::optional<uint64_t> sequence = ReadUnsigned(value);
      // The number must come before the first segment, because the sequence numbers of segments
      // already read were counted from it.
      if (!sequence || FSegmentsSeen > 0) return Malformed + "EXT-X-MEDIA-SEQUENCE " + ShownText(value);
      FSequence = *sequence;
    } else if (name == "EXT-X-DISCONTINUITY") {
      FDiscontinuity = true;
    } else if (name == "EXT-X-GAP") {
      FGap = true;
    } else if (name == "EXT-X-KEY") {
      return ReadKey(value);
    } else if (name == "EXT-X-MAP") {
      return ReadMap(value);
    } else if (name == "EXT-X-ENDLIST") {
      FEnded = true;
    } else if (name == "EXT-X-PLAYLIST-TYPE" && value == "EVENT") {
      // Refused as soon as it is met, so an EXT-X-ENDLIST elsewhere in the playlist does not
      // change the outcome.
      return "live stream (EXT-X-PLAYLIST-TYPE:EVENT)";
    } else if (name == "EXT-X-I-FRAMES-ONLY") {
      return "an I-frame-only playlist";
    } else if (name == "EXT-X-STREAM-INF") {
      return Malformed + "a variant in a media playlist";
    }
    return {};
  }

  std::string ReadKey(std::string_view value) {
    const std::optional<THlsAttributes> attributes = ReadHlsAttributes(value);
    if (!attributes) return Malformed + "EXT-X-KEY " + ShownText(value);
    std::string refusal = HlsKeyRefusal(*attributes, "EXT-X-KEY");
    if (!refusal.empty()) return refusal;
    // Every accepted key tag ends the one before it, and METHOD=NONE leaves the segments that
    // follow without a key.
    FKey = TSegmentRun::None;
    if (AttributeOf(*attributes, "METHOD") == "NONE") return {};
    const std::string_view uri = Trimmed(AttributeOf(*attributes, "URI"));
    TTrackPlan& track = FPlaylist.Track;
    TKeyEntry key;
    // Playlists that give every segment an IV of its own name the same key URL each time: it is
    // held, and fetched, once.
    auto known = FKeyUrls.find(uri);
    if (known == FKeyUrls.end()) {
      // Checked only for a URI not seen yet; one found in FKeyUrls passed this test before.
      if (!FResolver.Resolves(uri) || AttributeOf(*attributes, "URI").empty())
        return Malformed + "EXT-X-KEY without a URI";
      // The size before the append is the index that the new key URL gets.
      known = FKeyUrls.emplace(uri, static_cast<uint32_t>(track.KeyUrls.size())).first;
      track.KeyUrls.push_back({0, track.AddText(uri)});
    }
    key.Url = known->second;
    const std::string_view ivText = AttributeOf(*attributes, "IV");
    if (!ivText.empty()) {
      const std::optional<std::array<uint8_t, 16>> iv = ReadIv(ivText);
      if (!iv) return Malformed + "EXT-X-KEY IV " + ShownText(ivText);
      key.HasIv = true;
      key.Iv = *iv;
    }
    // Each tag gets its own entry, as the IV may differ even when the URL is shared.
    FKey = static_cast<uint32_t>(track.Keys.size());
    track.Keys.push_back(key);
    return {};
  }

  std::string ReadMap(std::string_view value) {
    const std::optional<THlsAttributes> attributes = ReadHlsAttributes(value);
    if (!attributes) return Malformed + "EXT-X-MAP " + ShownText(value);
    const std::string_view uri = Trimmed(AttributeOf(*attributes, "URI"));
    const std::optional<std::string> url = FResolver.Resolve(uri);
    if (AttributeOf(*attributes, "URI").empty() || !url) return Malformed + "EXT-X-MAP without a usable URI";
    // Maps are compared by resolved URL and range, so two spellings of one URL count as the same
    // map.
    TResource init{*url, std::nullopt};
    const std::string_view rangeText = AttributeOf(*attributes, "BYTERANGE");
    if (!rangeText.empty()) {
      const std::optional<TRangeSpec> range = ReadRangeSpec(rangeText);
      if (!range) return Malformed + "EXT-X-MAP BYTERANGE " + ShownText(rangeText);
      init.Range = TByteRange{range->Offset.value_or(0), range->Length};
    }
    std::vector<TInit>& inits = FPlaylist.Track.Inits;
    // Most playlists name one map for all segments; some repeat it before each.
    if (inits.empty() || !(FLastMap == init)) {
      // Only the map just before is compared, so A, B, A makes three entries, and this bound keeps
      // the list limited.
      if (inits.size() == MaxSegments) return "too large (more than " + std::to_string(MaxSegments) + " maps)";
      inits.push_back({{0, FPlaylist.Track.AddText(uri)}, init.Range});
      FLastMap = std::move(init);
    }
    // Right in both cases: the last entry was either just added or equals this map.
    FInit = static_cast<uint32_t>(inits.size() - 1);
    FMapUrl = *url;
    return {};
  }

  std::string AddSegment(std::string_view uri) {
    // The duration is cleared after each segment, so every URI needs an EXTINF of its own.
    if (!FDuration) return Malformed + "a segment without EXTINF";
    uri = Trimmed(uri);
    // Resolved to check it, and to compare it with the one before; only the text is kept.
    // Checked, not kept: the URL is made again when it is fetched. The text is kept.
    if (!FResolver.Resolves(uri)) return Malformed + "segment URI " + ShownText(uri);
    TSegment segment;
    if (FRange) {
      uint64_t offset = 0;
      if (FRange->Offset) {
        // With "1000@0" and then "500" on the same file, the second range starts at 1000. Equal
        // texts settle that cheaply; otherwise the resolved URLs are compared, as one resource may
        // be written in two ways.
        offset = *FRange->Offset;
      } else if (FPreviousRange.Length > 0 &&
                 (uri == FPreviousUri || FResolver.Resolve(uri) == FResolver.Resolve(FPreviousUri))) {
        // This sum cannot wrap, because the previous segment's end passed the overflow check
        // below.
        offset = FPreviousRange.Offset + FPreviousRange.Length;  // the previous range, continued
      } else {
        return Malformed + "EXT-X-BYTERANGE without an offset after another resource";
      }
      uint64_t end = 0;
      if (__builtin_add_overflow(offset, FRange->Length, &end)) return Malformed + "EXT-X-BYTERANGE past 2^64";
      segment.Range = TByteRange{offset, FRange->Length};
    }
    // The first segment takes the starting number itself and each later one adds 1, gaps included.
    // Starting at 100 with a gap second, the segments kept are 100 and 102, with offsets 0 and 2.
    if (FSegmentsSeen > 0 && __builtin_add_overflow(FSequence, uint64_t{1}, &FSequence))
      return Malformed + "media sequence past 2^64";
    TTrackPlan& track = FPlaylist.Track;
    if (FSegmentsSeen == 0) track.FirstSequence = FSequence;
    // At most one segment a line since the first: far below 2^31.
    if (FSequence - track.FirstSequence >= (uint64_t{1} << 31)) return Malformed + "too many segments";
    segment.SequenceOffset = static_cast<uint32_t>(FSequence - track.FirstSequence);
    // The start is the sum of the durations before it, those of gaps included.
    segment.Start = FPlaylist.Duration;
    segment.Duration = *FDuration;
    FPlaylist.Duration += *FDuration;
    if (FPlaylist.Duration >= MaxSeconds) return "too long (more than 30 days)";
    // Recorded before the gap is handled, so a range may also continue that of a gap's segment.
    FPreviousRange = segment.Range;
    FPreviousUri = uri;
    if (FFirstUrl.empty()) FFirstUrl = FResolver.Resolve(uri).value_or(std::string());
    ++FSegmentsSeen;
    // A gap's segment is not there to fetch; the timeline goes on after it.
    if (FGap) {
      // The next segment kept does not follow on from the last one, so it is marked. The flag
      // waits through several gaps in a row, and a discontinuity tag before a gap is not lost.
      FDiscontinuity = true;
    } else {
      if (track.Segments.size() == MaxSegments)
        return "too large (more than " + std::to_string(MaxSegments) + " segments)";
      segment.Discontinuity = FDiscontinuity;
      FDiscontinuity = false;
      segment.Value = uri == FPreviousText ? FPreviousValue : track.AddText(uri);
      FPreviousText = uri;
      FPreviousValue = segment.Value;
      // The run names the pattern, map and key in force now, so a change of key or map affects
      // only later segments.
      segment.Run = track.RunFor({0, FInit, FKey});
      track.Segments.push_back(segment);
    }
    // Cleared so that they do not carry over to the next URI; the key and map are left in force.
    FDuration.reset();
    FRange.reset();
    FGap = false;
    return {};
  }

  // A reference, so the caller's string must outlive the reader, as it does in
  // ReadHlsMediaPlaylist.
  const std::string& FBaseUrl;
  THlsMediaPlaylist FPlaylist;
  // The number of the segment last read, or before the first one the number it will have.
  uint64_t FSequence = 0;
  // Counts gaps too, unlike the size of the track's Segments.
  uint64_t FSegmentsSeen = 0;
  std::optional<double> FDuration;
  std::optional<TRangeSpec> FRange;
  bool FDiscontinuity = false;
  bool FGap = false;
  bool FEnded = false;
  uint32_t FKey = TSegmentRun::None;   // into the track's Keys
  std::map<std::string_view, uint32_t> FKeyUrls;  // the URIs (views into the playlist) of its KeyUrls
  uint32_t FInit = TSegmentRun::None;  // into the track's Inits
  // The map behind the last entry of Inits, resolved so it can be compared; it means nothing while
  // Inits is empty.
  TResource FLastMap;
  std::string FMapUrl;
  // Taken from the first URI even if that is a gap, and used only to tell the container when there
  // is no map.
  std::string FFirstUrl;
  TUrlResolver FResolver;
  std::string_view FPreviousUri;  // of the segment before, a view into the playlist
  TByteRange FPreviousRange;
  std::string_view FPreviousText;  // byte-range playlists name one file again and again: its text is pooled once
  uint64_t FPreviousValue = 0;
};

}  // namespace

std::string HlsKeyRefusal(const THlsAttributes& attributes, std::string_view tag) {
  const std::string_view method = AttributeOf(attributes, "METHOD");
  const std::string_view format = AttributeOf(attributes, "KEYFORMAT");
  if (method.empty()) return "malformed playlist: " + std::string(tag) + " without METHOD";
  // An empty answer means the key is accepted: no encryption, or plain AES-128 whose KEYFORMAT is
  // absent or "identity". SAMPLE-AES, for one, gives "DRM (EXT-X-KEY METHOD=SAMPLE-AES)", with the
  // KEYFORMAT added when there is one.
  if (method == "NONE" || (method == "AES-128" && (format.empty() || format == "identity"))) return {};
  std::string why = "DRM (" + std::string(tag) + " METHOD=" + ShownText(method);
  if (!format.empty()) why += " KEYFORMAT=" + ShownText(format);
  return why + ")";
}

TRead<THlsMediaPlaylist> ReadHlsMediaPlaylist(const std::vector<THlsLine>& lines, const std::string& baseUrl) {
  TMediaPlaylistReader reader(baseUrl);
  std::string why = reader.Read(lines);
  if (!why.empty()) return Refused<THlsMediaPlaylist>(std::move(why));
  return {std::move(reader.Playlist()), {}};
}

}  // namespace tavikon::follow
