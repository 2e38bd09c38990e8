/*
 * Makes URLs, keys and initialisation vectors on demand from the compact tables of a TTrackPlan. A
 * segment leads to its run, the run to a pattern, an initialisation segment and a key, and UrlOf
 * joins the pattern with the segment's own Value. The tables refer to each other by index, so
 * entries may be appended but not reordered or removed once something points at them. Indices from
 * one table into another are checked before use, and a URL that cannot be made comes out empty.
 */
#include "manifests/Presentation.h"

#include "manifests/DashValues.h"
#include "manifests/ReadLimits.h"
#include "manifests/Urls.h"

namespace tavikon::follow {

namespace {

// A text's place in the pool: its offset above, its length (at most MaxUrlLength) in the low 16 bits.
constexpr unsigned LengthBits = 16;

// Big-endian in the last 8 bytes, the first 8 staying zero: sequence 258 gives iv[14] = 1 and
// iv[15] = 2.
std::array<uint8_t, 16> IvOfSequence(uint64_t sequence) {
  std::array<uint8_t, 16> iv{};
  for (int i = 0; i < 8; ++i) iv[15 - i] = static_cast<uint8_t>(sequence >> (8 * i));
  return iv;
}

}  // namespace

TUrlPattern UrlPattern(TUrlPattern::EKind kind, std::string base) {
  TUrlPattern pattern;
  pattern.Kind = kind;
  pattern.Base = std::move(base);
  // A fixed pattern returns its base as it is and needs no directory.
  if (kind != TUrlPattern::EKind::Fixed) pattern.DirectoryLength = PlainDirectoryLength(pattern.Base);
  return pattern;
}

// reference resolved against the pattern's base, as ResolveUrl resolves it, without resolving a
// plain relative path again.
std::optional<std::string> ResolveIn(const TUrlPattern& pattern, std::string_view reference) {
  if (pattern.DirectoryLength == 0 || !IsPlainPath(reference)) return ResolveUrl(pattern.Base, reference);
  // The short way does not go through ResolveUrl, so it needs the length bound itself.
  if (pattern.DirectoryLength + reference.size() > MaxUrlLength) return std::nullopt;
  std::string url = pattern.Base.substr(0, pattern.DirectoryLength);
  url += reference;
  return url;
}

uint64_t TTrackPlan::AddText(std::string_view text) {
  // With 10 characters in the pool, a text of 5 gets 10 << 16 | 5 = 655365. A text of 65,536
  // characters or more would spill into the offset, so callers must keep to MaxUrlLength.
  const uint64_t value = static_cast<uint64_t>(Texts.size()) << LengthBits | text.size();
  Texts.append(text);
  return value;
}

std::string_view TTrackPlan::TextOf(uint64_t value) const {
  const size_t offset = value >> LengthBits;
  const size_t length = value & ((1u << LengthBits) - 1);
  // Written as a subtraction, since offset + length could wrap round for a bad value.
  if (offset > Texts.size() || length > Texts.size() - offset) return {};
  return std::string_view(Texts).substr(offset, length);
}

std::string TTrackPlan::UrlOf(const TUrlRef& url, size_t segment) const {
  if (url.Pattern >= Patterns.size()) return {};
  const TUrlPattern& pattern = Patterns[url.Pattern];
  std::optional<std::string> made;
  switch (pattern.Kind) {
    case TUrlPattern::EKind::Fixed:
      return pattern.Base;
    case TUrlPattern::EKind::Text:
      made = ResolveIn(pattern, TextOf(url.Value));
      break;
    case TUrlPattern::EKind::Template: {
      TTemplateValues values;
      values.RepresentationId = pattern.RepresentationId;
      values.Bandwidth = pattern.Bandwidth;
      // With StartNumber 5 and FirstSegment 100, segment 102 gets number 7. The number is not
      // stored, so segment must be the real index in the track.
      values.Number = pattern.StartNumber + (segment - pattern.FirstSegment);
      values.Time = url.Value;
      const std::optional<std::string> expanded = ExpandDashTemplate(pattern.Template, values);
      if (expanded) made = ResolveIn(pattern, *expanded);
      break;
    }
  }
  return made ? std::move(*made) : std::string();
}

TResource TTrackPlan::SegmentResource(size_t segment) const {
  TResource resource;
  if (segment >= Segments.size()) return resource;
  const TSegment& each = Segments[segment];
  if (each.Run < Runs.size()) resource.Url = UrlOf({Runs[each.Run].Pattern, each.Value}, segment);
  // A length of 0 leaves Range unset, which asks for the whole resource.
  if (each.Range.Length > 0) resource.Range = each.Range;
  return resource;
}

TResource TTrackPlan::InitResource(size_t init) const {
  if (init >= Inits.size()) return {};
  return {UrlOf(Inits[init].Url), Inits[init].Range};
}

std::string TTrackPlan::KeyUrl(uint32_t keyUrl) const {
  return keyUrl < KeyUrls.size() ? UrlOf(KeyUrls[keyUrl]) : std::string();
}

// Unlike SegmentResource, this and the two methods below do not check the index: segment must be
// less than Segments.size().
uint64_t TTrackPlan::SequenceOf(size_t segment) const { return FirstSequence + Segments[segment].SequenceOffset; }

std::optional<size_t> TTrackPlan::InitOf(size_t segment) const {
  const uint32_t run = Segments[segment].Run;
  if (run >= Runs.size() || Runs[run].Init == TSegmentRun::None) return std::nullopt;
  return Runs[run].Init;
}

TKey TTrackPlan::KeyOf(size_t segment) const {
  TKey key;
  const uint32_t run = Segments[segment].Run;
  // None is UINT32_MAX, past the end of any key table here, so a run without a key also returns
  // the default TKey, with Aes128 false.
  if (run >= Runs.size() || Runs[run].Key >= Keys.size()) return key;
  const TKeyEntry& entry = Keys[Runs[run].Key];
  key.Aes128 = true;
  key.UrlIndex = entry.Url;
  key.Url = KeyUrl(entry.Url);
  key.HasIv = entry.HasIv;
  // Without an IV attribute each segment has its own IV, even where a whole run shares one key.
  key.Iv = entry.HasIv ? entry.Iv : IvOfSequence(SequenceOf(segment));
  return key;
}

uint32_t TTrackPlan::RunFor(const TSegmentRun& run) {
  // Only the last run is compared: runs A, A, B, A get the indices 0, 0, 1, 2. Segments must
  // therefore be added in order for neighbours to share a run.
  if (Runs.empty() || !(Runs.back() == run)) Runs.push_back(run);
  return static_cast<uint32_t>(Runs.size() - 1);
}

size_t TTrackPlan::Bytes() const {
  // Capacities, not sizes, because room a vector or string has reserved takes memory too.
  size_t bytes = Segments.capacity() * sizeof(TSegment) + Runs.capacity() * sizeof(TSegmentRun) +
                 Keys.capacity() * sizeof(TKeyEntry) + KeyUrls.capacity() * sizeof(TUrlRef) +
                 Inits.capacity() * sizeof(TInit) + Texts.capacity();
  for (const TUrlPattern& pattern : Patterns)
    bytes += sizeof(TUrlPattern) + pattern.Base.capacity() + pattern.Template.capacity() +
             pattern.RepresentationId.capacity();
  return bytes;
}

}  // namespace tavikon::follow
