#include "manifests/DashManifest.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "manifests/DashValues.h"
#include "manifests/MuxableCodecs.h"
#include "manifests/ReadLimits.h"
#include "manifests/Sidx.h"
#include "manifests/TextNumbers.h"
#include "manifests/Urls.h"

namespace tavikon::follow {
namespace {

const std::string Malformed = "malformed MPD: ";

std::string TooMany(size_t limit, const char* what) {
  return "too large (more than " + std::to_string(limit) + " " + what + ")";
}

// The addressing of a representation's segments, inherited from its Period and adaptation set: a
// lower level's attributes replace a higher one's, and the lowest level that names a kind decides it.
struct TSegmentInfo {
  enum class EKind { Whole, Base, List, Template };
  EKind Kind = EKind::Whole;
  uint64_t Timescale = 1;
  std::optional<uint64_t> Duration;
  uint64_t StartNumber = 1;
  std::optional<uint64_t> EndNumber;
  uint64_t PresentationTimeOffset = 0;
  std::string Media;
  std::string InitializationTemplate;
  std::string IndexRange;
  const TXmlElement* Initialization = nullptr;
  const TXmlElement* Timeline = nullptr;
  const TXmlElement* List = nullptr;
};

std::string ReadNumber(const TXmlElement& element, std::string_view name, uint64_t& value) {
  if (!element.Has(name)) return {};
  const std::optional<uint64_t> number = ReadUnsigned(element.Attribute(name));
  if (!number) return Malformed + element.Name + "@" + std::string(name) + " " + ShownText(element.Attribute(name));
  value = *number;
  return {};
}

std::string ReadNumber(const TXmlElement& element, std::string_view name, std::optional<uint64_t>& value) {
  uint64_t number = 0;
  std::string why = ReadNumber(element, name, number);
  if (why.empty() && element.Has(name)) value = number;
  return why;
}

std::string MergeSegmentInfo(const TXmlElement& level, TSegmentInfo& info) {
  using EKind = TSegmentInfo::EKind;
  for (const auto& [kind, name] : {std::pair{EKind::Base, "SegmentBase"}, std::pair{EKind::List, "SegmentList"},
                                   std::pair{EKind::Template, "SegmentTemplate"}}) {
    const TXmlElement* element = level.Child(name);
    if (!element) continue;
    info.Kind = kind;
    for (std::string why :
         {ReadNumber(*element, "timescale", info.Timescale), ReadNumber(*element, "duration", info.Duration),
          ReadNumber(*element, "startNumber", info.StartNumber), ReadNumber(*element, "endNumber", info.EndNumber),
          ReadNumber(*element, "presentationTimeOffset", info.PresentationTimeOffset)})
      if (!why.empty()) return why;
    if (info.Timescale == 0) return Malformed + "timescale 0";
    if (element->Has("media")) info.Media = element->Attribute("media");
    if (element->Has("initialization")) info.InitializationTemplate = element->Attribute("initialization");
    if (element->Has("indexRange")) info.IndexRange = element->Attribute("indexRange");
    if (const TXmlElement* init = element->Child("Initialization")) info.Initialization = init;
    if (const TXmlElement* timeline = element->Child("SegmentTimeline")) info.Timeline = timeline;
    if (kind == EKind::List) info.List = element;
  }
  return {};
}

// A level's BaseURL resolved against the one above it; the level above's when it has none.
std::optional<std::string> BaseOf(const TXmlElement& level, const std::string& above) {
  const TXmlElement* base = level.Child("BaseURL");
  if (!base) return above;
  return ResolveUrl(above, base->Text);
}

struct TPeriodTiming {
  double Start = 0;
  std::optional<double> Duration;
};

std::string PeriodTimings(const std::vector<const TXmlElement*>& periods, std::optional<double> total,
                          std::vector<TPeriodTiming>& timings) {
  std::vector<std::optional<double>> starts, durations;
  for (const TXmlElement* period : periods) {
    for (auto [name, values] : {std::pair{"start", &starts}, std::pair{"duration", &durations}}) {
      values->emplace_back();
      if (!period->Has(name)) continue;
      values->back() = ReadIsoDuration(period->Attribute(name));
      if (!values->back()) return Malformed + "Period@" + name + " " + ShownText(period->Attribute(name));
    }
  }
  std::optional<double> end = 0;  // of the Period before
  for (size_t i = 0; i < periods.size(); ++i) {
    const std::optional<double> start = starts[i] ? starts[i] : end;
    if (!start) return Malformed + "a Period without a start";
    std::optional<double> duration = durations[i];
    if (!duration && i + 1 < periods.size() && starts[i + 1]) duration = *starts[i + 1] - *start;
    if (!duration && i + 1 == periods.size() && total) duration = *total - *start;
    if (duration && (*duration < 0 || *start + *duration >= MaxSeconds))
      return Malformed + "a Period ends before it starts";
    timings.push_back({*start, duration});
    end = duration ? std::optional<double>(*start + *duration) : std::nullopt;
  }
  return {};
}

enum class EMedia { Video, Audio, Other };

std::string_view Inherited(const TXmlElement& set, const TXmlElement& representation, std::string_view name) {
  return representation.Has(name) ? representation.Attribute(name) : set.Attribute(name);
}

EMedia MediaOf(const TXmlElement& set, const TXmlElement& representation) {
  const std::string_view type = set.Attribute("contentType");
  if (type == "video") return EMedia::Video;
  if (type == "audio") return EMedia::Audio;
  if (!type.empty()) return EMedia::Other;
  const std::string_view mime = Inherited(set, representation, "mimeType");
  if (mime.substr(0, 6) == "video/") return EMedia::Video;
  if (mime.substr(0, 6) == "audio/") return EMedia::Audio;
  if (!mime.empty()) return EMedia::Other;
  const TCodecList codecs = ReadCodecList(Inherited(set, representation, "codecs"));
  if (codecs.HasVideo) return EMedia::Video;
  if (codecs.HasAudio) return EMedia::Audio;
  return EMedia::Other;
}

EContainer ContainerOf(std::string_view mime) {
  const std::string_view subtype = mime.substr(mime.find('/') + 1);
  if (subtype.substr(0, 3) == "mp4") return EContainer::Mp4;
  if (subtype.substr(0, 4) == "webm") return EContainer::Webm;
  if (subtype.substr(0, 4) == "mp2t") return EContainer::Ts;
  return EContainer::Unknown;
}

// Trick-play adaptation sets hold only key frames, as HLS I-frame playlists do.
bool IsTrickPlay(const TXmlElement& set) {
  for (const TXmlElement& child : set.Children)
    if ((child.Name == "EssentialProperty" || child.Name == "SupplementalProperty") &&
        child.Attribute("schemeIdUri") == "http://dashif.org/guidelines/trickmode")
      return true;
  return false;
}

struct TChoice {
  const TXmlElement* Set = nullptr;
  const TXmlElement* Representation = nullptr;
  uint64_t Bandwidth = 0;
  int Height = 0;
};

struct TTimed {
  uint64_t Time = 0;
  uint64_t Duration = 0;
};

class TMpdReader {
 public:
  explicit TMpdReader(const std::string& manifestUrl) : FManifestUrl(manifestUrl) {}

  std::string Read(const TXmlElement& mpd) {
    if (mpd.Attribute("type") == "dynamic") return "live stream (MPD type=\"dynamic\")";
    std::string why = RefuseProtection(mpd);
    if (!why.empty()) return why;
    std::optional<double> total;
    if (mpd.Has("mediaPresentationDuration")) {
      total = ReadIsoDuration(mpd.Attribute("mediaPresentationDuration"));
      if (!total)
        return Malformed + "mediaPresentationDuration " + ShownText(mpd.Attribute("mediaPresentationDuration"));
    }
    std::vector<const TXmlElement*> periods;
    for (const TXmlElement& child : mpd.Children) {
      if (child.Name != "Period") continue;
      if (periods.size() == MaxPeriods) return TooMany(MaxPeriods, "Periods");
      periods.push_back(&child);
    }
    if (periods.empty()) return Malformed + "no Period";
    std::vector<TPeriodTiming> timings;
    if (!(why = PeriodTimings(periods, total, timings)).empty()) return why;
    const std::optional<std::string> base = BaseOf(mpd, FManifestUrl);
    if (!base) return Malformed + "BaseURL";

    FAudio.emplace();
    for (size_t i = 0; i < periods.size(); ++i)
      if (!(why = ReadPeriod(*periods[i], timings[i], *base)).empty()) return why;
    if (FVideo.Pieces.empty() && FAudio->Pieces.empty()) {
      if (!FUnsupported.empty()) return "unsupported codecs (" + ShownText(FUnsupported) + ")";
      return Malformed + "no video or audio representation";
    }
    if (FVideo.Pieces.empty()) {
      // Audio only: it takes the first track's place.
      FVideo = std::move(*FAudio);
      FAudio.reset();
      for (TDashIndexWait& wait : FResult.Indexes) wait.Audio = false;
    }
    if (FAudio && FAudio->Pieces.empty()) FAudio.reset();
    FResult.Video = std::move(FVideo);
    FResult.Audio = std::move(FAudio);
    FResult.Duration = total ? *total : timings.back().Duration ? timings.back().Start + *timings.back().Duration : 0;
    return {};
  }

  TDashManifest& Result() { return FResult; }

 private:
  // Anything under ContentProtection means the media is encrypted for a DRM system.
  static std::string RefuseProtection(const TXmlElement& element) {
    for (const TXmlElement& child : element.Children) {
      if (child.Name == "ContentProtection")
        return "DRM (ContentProtection " + ShownText(child.Attribute("schemeIdUri")) + ")";
      std::string why = RefuseProtection(child);
      if (!why.empty()) return why;
    }
    return {};
  }

  std::string ReadPeriod(const TXmlElement& period, const TPeriodTiming& timing, const std::string& mpdBase) {
    const std::optional<std::string> base = BaseOf(period, mpdBase);
    if (!base) return Malformed + "Period BaseURL";
    std::optional<TChoice> video, audio;
    bool videoUnsupported = false;
    const TXmlElement* audioSet = nullptr;  // the first audio adaptation set with a representation to take
    for (const TXmlElement& set : period.Children) {
      if (set.Name != "AdaptationSet" || IsTrickPlay(set)) continue;
      for (const TXmlElement& representation : set.Children) {
        if (representation.Name != "Representation") continue;
        if (++FRepresentations > MaxRenditions) return TooMany(MaxRenditions, "representations");
        const EMedia media = MediaOf(set, representation);
        if (media == EMedia::Other) continue;
        const TCodecList codecs = ReadCodecList(Inherited(set, representation, "codecs"));
        if (!codecs.Unsupported.empty()) {
          if (FUnsupported.empty()) FUnsupported = codecs.Unsupported;
          videoUnsupported |= media == EMedia::Video;
          continue;
        }
        TChoice choice{&set, &representation, ReadUnsigned(representation.Attribute("bandwidth")).value_or(0),
                       static_cast<int>(std::min<uint64_t>(
                           65535, ReadUnsigned(Inherited(set, representation, "height")).value_or(0)))};
        std::optional<TChoice>& best = media == EMedia::Video ? video : audio;
        if (media == EMedia::Audio && audioSet && audioSet != &set) continue;
        if (media == EMedia::Audio) audioSet = &set;
        if (!best || choice.Bandwidth > best->Bandwidth ||
            (choice.Bandwidth == best->Bandwidth && choice.Height > best->Height))
          best = choice;
      }
    }
    if (!video && videoUnsupported) return "unsupported codecs (" + ShownText(FUnsupported) + ")";
    std::string why;
    if (video && !(why = AddRepresentation(*video, FVideo, false, period, timing, *base)).empty()) return why;
    if (audio && !(why = AddRepresentation(*audio, *FAudio, true, period, timing, *base)).empty()) return why;
    return {};
  }

  std::string AddRepresentation(const TChoice& choice, TDashTrack& track, bool audio, const TXmlElement& period,
                                const TPeriodTiming& timing, const std::string& periodBase) {
    const TXmlElement& set = *choice.Set;
    const TXmlElement& representation = *choice.Representation;
    const std::optional<std::string> setBase = BaseOf(set, periodBase);
    const std::optional<std::string> base = setBase ? BaseOf(representation, *setBase) : std::nullopt;
    if (!base) return Malformed + "Representation BaseURL";
    TSegmentInfo info;
    for (const TXmlElement* level : {&period, &set, &representation}) {
      std::string why = MergeSegmentInfo(*level, info);
      if (!why.empty()) return why;
    }
    TTrackPlan& plan = track.Plan;
    if (track.Pieces.empty()) {
      plan.Codecs = Inherited(set, representation, "codecs");
      plan.Container = ContainerOf(Inherited(set, representation, "mimeType"));
      plan.Width = static_cast<int>(
          std::min<uint64_t>(65535, ReadUnsigned(Inherited(set, representation, "width")).value_or(0)));
      plan.Height = choice.Height;
    }
    plan.Bandwidth = std::max(plan.Bandwidth, choice.Bandwidth);
    size_t room = MaxSegments;
    for (const TDashPiece& piece : track.Pieces) room -= piece.Segments.size();
    track.Pieces.emplace_back();

    TPieceBuild build{info, timing, *base, plan, track.Pieces.back(), room, {}};
    build.Values.RepresentationId = representation.Attribute("id");
    build.Values.Bandwidth = choice.Bandwidth;
    switch (info.Kind) {
      case TSegmentInfo::EKind::Template:
        return AddTemplateSegments(build);
      case TSegmentInfo::EKind::List:
        return AddListSegments(build);
      case TSegmentInfo::EKind::Base:
        if (!info.IndexRange.empty()) return WaitForIndex(build, audio, track.Pieces.size() - 1);
        [[fallthrough]];
      case TSegmentInfo::EKind::Whole:
        // One file that holds the whole Period's media, initialisation included.
        build.Piece.Segments.push_back(
            Segment(FixedPattern(plan, *base), 0, {}, timing.Start, timing.Duration.value_or(0)));
        return {};
    }
    return {};
  }

  // What the segments of one representation in one Period are built from.
  struct TPieceBuild {
    const TSegmentInfo& Info;
    const TPeriodTiming& Timing;
    const std::string& Base;
    TTrackPlan& Plan;
    TDashPiece& Piece;
    size_t Room;  // segments the track may still take
    TTemplateValues Values;
  };

  // A segment of a piece; its Run holds its pattern until the Periods are joined.
  static TSegment Segment(uint32_t pattern, uint64_t value, TByteRange range, double start, double duration) {
    TSegment segment;
    segment.Start = start;
    segment.Duration = duration;
    segment.Value = value;
    segment.Range = range;
    segment.Run = pattern;
    return segment;
  }

  // The pattern of one URL: the last one again when it names the same (Periods often share a file
  // or a base).
  static uint32_t FixedPattern(TTrackPlan& plan, const std::string& url) {
    std::vector<TUrlPattern>& patterns = plan.Patterns;
    for (size_t back = 1; back <= 2 && back <= patterns.size(); ++back) {
      const TUrlPattern& last = patterns[patterns.size() - back];
      if (last.Kind == TUrlPattern::EKind::Fixed && last.Base == url) return static_cast<uint32_t>(patterns.size() - back);
    }
    TUrlPattern pattern;
    pattern.Base = url;
    patterns.push_back(std::move(pattern));
    return static_cast<uint32_t>(patterns.size() - 1);
  }

  static std::string AddInit(TPieceBuild& build, TResource init, uint32_t& index) {
    std::vector<TInit>& inits = build.Plan.Inits;
    if (inits.empty() || !(build.Plan.InitResource(inits.size() - 1) == init))
      inits.push_back({{FixedPattern(build.Plan, init.Url), 0}, init.Range});
    index = static_cast<uint32_t>(inits.size() - 1);
    return {};
  }

  // An Initialization element: its sourceURL (else the representation's own URL) and range.
  static std::string AddInitialization(TPieceBuild& build, uint32_t& index) {
    const TXmlElement& element = *build.Info.Initialization;
    const std::optional<std::string> url =
        element.Has("sourceURL") ? ResolveUrl(build.Base, element.Attribute("sourceURL")) : build.Base;
    if (!url) return Malformed + "Initialization@sourceURL";
    TResource init{*url, std::nullopt};
    if (element.Has("range")) {
      init.Range = ReadDashRange(element.Attribute("range"));
      if (!init.Range) return Malformed + "Initialization@range " + ShownText(element.Attribute("range"));
    }
    return AddInit(build, std::move(init), index);
  }

  // Seconds on the presentation's timeline of a time in the representation's timescale.
  static double SecondsOf(const TPieceBuild& build, uint64_t ticks) {
    return build.Timing.Start + (static_cast<double>(ticks) - static_cast<double>(build.Info.PresentationTimeOffset)) /
                                    static_cast<double>(build.Info.Timescale);
  }

  // The Period's end in the representation's timescale; nothing when the Period's duration is unknown.
  static std::optional<uint64_t> EndTicks(const TPieceBuild& build) {
    if (!build.Timing.Duration) return std::nullopt;
    const double end = static_cast<double>(build.Info.PresentationTimeOffset) +
                       *build.Timing.Duration * static_cast<double>(build.Info.Timescale);
    if (!(end < 1.8e19)) return std::nullopt;
    return static_cast<uint64_t>(std::ceil(end - 1e-6));
  }

  // The S elements of a SegmentTimeline: t (else where the one before ended), d, and r repetitions, -1
  // repeating up to the next S's t or the Period's end.
  static std::string ReadTimeline(const TPieceBuild& build, std::vector<TTimed>& timed) {
    std::vector<const TXmlElement*> entries;
    for (const TXmlElement& child : build.Info.Timeline->Children)
      if (child.Name == "S") entries.push_back(&child);
    uint64_t next = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      const TXmlElement& entry = *entries[i];
      uint64_t time = next;
      uint64_t duration = 0;
      std::optional<uint64_t> repeat = 0;
      for (std::string why : {ReadNumber(entry, "t", time), ReadNumber(entry, "d", duration)})
        if (!why.empty()) return why;
      if (duration == 0) return Malformed + "S without d";
      uint64_t count = 1;
      if (entry.Attribute("r") == "-1") {
        std::optional<uint64_t> end = EndTicks(build);
        if (i + 1 < entries.size() && entries[i + 1]->Has("t")) end = ReadUnsigned(entries[i + 1]->Attribute("t"));
        if (!end) return Malformed + "S@r=-1 without an end";
        count = *end > time ? (*end - time) / duration + ((*end - time) % duration != 0) : 0;
      } else {
        std::string why = ReadNumber(entry, "r", repeat);
        if (!why.empty()) return why;
        if (__builtin_add_overflow(*repeat, uint64_t{1}, &count)) return TooMany(MaxSegments, "segments");
      }
      if (count > build.Room - timed.size()) return TooMany(MaxSegments, "segments");
      for (uint64_t k = 0; k < count; ++k) {
        timed.push_back({time, duration});
        if (__builtin_add_overflow(time, duration, &time)) return Malformed + "S@t past 2^64";
      }
      next = time;
    }
    return {};
  }

  // Without a timeline, segments of duration each from startNumber, up to endNumber or the Period's end.
  static std::string NumberedTimes(const TPieceBuild& build, std::vector<TTimed>& timed) {
    const TSegmentInfo& info = build.Info;
    if (!info.Duration || *info.Duration == 0) return Malformed + "SegmentTemplate without duration or SegmentTimeline";
    uint64_t count = 0;
    if (info.EndNumber) {
      if (*info.EndNumber < info.StartNumber) return Malformed + "endNumber before startNumber";
      count = *info.EndNumber - info.StartNumber + 1;
    } else {
      if (!build.Timing.Duration) return Malformed + "a Period without a duration";
      const double segments =
          *build.Timing.Duration * static_cast<double>(info.Timescale) / static_cast<double>(*info.Duration);
      if (!(segments <= static_cast<double>(build.Room))) return TooMany(MaxSegments, "segments");
      count = static_cast<uint64_t>(std::ceil(segments - 1e-6));
    }
    if (count > build.Room) return TooMany(MaxSegments, "segments");
    uint64_t last = 0;
    if (count > 0 && __builtin_add_overflow(info.StartNumber, count - 1, &last))
      return Malformed + "startNumber past 2^64";
    uint64_t time = info.PresentationTimeOffset;
    for (uint64_t i = 0; i < count; ++i) {
      timed.push_back({time, *info.Duration});
      if (__builtin_add_overflow(time, *info.Duration, &time)) return Malformed + "segment times past 2^64";
    }
    return {};
  }

  static std::string AddTemplateSegments(TPieceBuild& build) {
    const TSegmentInfo& info = build.Info;
    uint32_t& init = build.Piece.Init;
    if (!info.InitializationTemplate.empty()) {
      const std::optional<std::string> expanded = ExpandDashTemplate(info.InitializationTemplate, build.Values);
      const std::optional<std::string> url = expanded ? ResolveUrl(build.Base, *expanded) : std::nullopt;
      if (!url) return Malformed + "SegmentTemplate@initialization " + ShownText(info.InitializationTemplate);
      AddInit(build, {*url, std::nullopt}, init);
    } else if (info.Initialization) {
      std::string why = AddInitialization(build, init);
      if (!why.empty()) return why;
    }
    if (info.Media.empty()) return Malformed + "SegmentTemplate without media";
    std::vector<TTimed> timed;
    std::string why = info.Timeline ? ReadTimeline(build, timed) : NumberedTimes(build, timed);
    if (!why.empty()) return why;
    const std::optional<uint64_t> end = EndTicks(build);
    // The URLs are made when they are fetched. The numbers only change their digits, and more digits
    // make a longer URL: when the largest $Number$ and $Time$ make one, every segment's can be made.
    TTemplateValues largest = build.Values;
    largest.Number = info.StartNumber + (timed.empty() ? 0 : timed.size() - 1);
    largest.Time = 0;
    for (const TTimed& each : timed) largest.Time = std::max(*largest.Time, each.Time);
    const std::optional<std::string> expanded = ExpandDashTemplate(info.Media, largest);
    if (!expanded || !ResolveUrl(build.Base, *expanded)) return Malformed + "SegmentTemplate@media " + ShownText(info.Media);
    TUrlPattern pattern = UrlPattern(TUrlPattern::EKind::Template, build.Base);
    pattern.Template = info.Media;
    pattern.RepresentationId = build.Values.RepresentationId;
    pattern.Bandwidth = build.Values.Bandwidth;
    pattern.StartNumber = info.StartNumber;
    build.Plan.Patterns.push_back(std::move(pattern));
    const auto patternIndex = static_cast<uint32_t>(build.Plan.Patterns.size() - 1);
    build.Piece.Segments.reserve(timed.size());
    for (const TTimed& each : timed) {
      // The last segment of a Period ends with it.
      const uint64_t ticks = end && *end > each.Time ? std::min(each.Duration, *end - each.Time) : each.Duration;
      build.Piece.Segments.push_back(Segment(patternIndex, each.Time, {}, SecondsOf(build, each.Time),
                                             static_cast<double>(ticks) / static_cast<double>(info.Timescale)));
    }
    return {};
  }

  static std::string AddListSegments(TPieceBuild& build) {
    const TSegmentInfo& info = build.Info;
    uint32_t& init = build.Piece.Init;
    if (info.Initialization) {
      std::string why = AddInitialization(build, init);
      if (!why.empty()) return why;
    }
    std::vector<TTimed> timed;
    if (info.Timeline) {
      std::string why = ReadTimeline(build, timed);
      if (!why.empty()) return why;
    }
    uint64_t time = info.PresentationTimeOffset;
    std::optional<uint32_t> fixed, text;  // the piece's patterns: its base, and its media texts resolved against it
    const TUrlResolver resolver(build.Base);
    for (const TXmlElement& entry : info.List->Children) {
      if (entry.Name != "SegmentURL") continue;
      if (build.Piece.Segments.size() == build.Room) return TooMany(MaxSegments, "segments");
      TSegment segment;
      if (entry.Has("media")) {
        // Resolved to check it; the text is what is kept.
        std::string_view media = entry.Attribute("media");
        while (!media.empty() && g_ascii_isspace(media.front())) media.remove_prefix(1);
        while (!media.empty() && g_ascii_isspace(media.back())) media.remove_suffix(1);
        if (!resolver.Resolves(media)) return Malformed + "SegmentURL@media " + ShownText(entry.Attribute("media"));
        if (!text) {
          build.Plan.Patterns.push_back(UrlPattern(TUrlPattern::EKind::Text, build.Base));
          text = static_cast<uint32_t>(build.Plan.Patterns.size() - 1);
        }
        segment.Run = *text;
        segment.Value = build.Plan.AddText(media);
      } else {
        if (!fixed) fixed = FixedPattern(build.Plan, build.Base);
        segment.Run = *fixed;
      }
      if (entry.Has("mediaRange")) {
        const std::optional<TByteRange> range = ReadDashRange(entry.Attribute("mediaRange"));
        if (!range) return Malformed + "SegmentURL@mediaRange " + ShownText(entry.Attribute("mediaRange"));
        segment.Range = *range;
      }
      const size_t index = build.Piece.Segments.size();
      const TTimed slot = index < timed.size() ? timed[index] : TTimed{time, info.Duration.value_or(0)};
      segment.Start = SecondsOf(build, slot.Time);
      segment.Duration = static_cast<double>(slot.Duration) / static_cast<double>(info.Timescale);
      if (__builtin_add_overflow(slot.Time, slot.Duration, &time)) return Malformed + "segment times past 2^64";
      build.Piece.Segments.push_back(std::move(segment));
    }
    return {};
  }

  std::string WaitForIndex(TPieceBuild& build, bool audio, size_t piece) {
    const std::optional<TByteRange> index = ReadDashRange(build.Info.IndexRange);
    if (!index) return Malformed + "SegmentBase@indexRange " + ShownText(build.Info.IndexRange);
    TDashIndexWait wait;
    wait.Index = {build.Base, index};
    wait.Audio = audio;
    wait.Piece = piece;
    wait.Offset = SecondsOf(build, 0);
    if (build.Info.Initialization) {
      std::string why = AddInitialization(build, build.Piece.Init);
      if (!why.empty()) return why;
    } else if (index->Offset > 0) {
      // Without an Initialization, the file's boxes before its index are its initialisation.
      AddInit(build, {build.Base, TByteRange{0, index->Offset}}, build.Piece.Init);
    }
    wait.Pattern = FixedPattern(build.Plan, build.Base);
    build.Piece.Waiting = true;
    FResult.Indexes.push_back(std::move(wait));
    return {};
  }

  const std::string& FManifestUrl;
  TDashManifest FResult;
  TDashTrack FVideo;
  std::optional<TDashTrack> FAudio;
  size_t FRepresentations = 0;
  std::string FUnsupported;
};

}  // namespace

TRead<TDashManifest> ReadDashManifest(const TXmlElement& mpd, const std::string& manifestUrl) {
  TMpdReader reader(manifestUrl);
  std::string why = reader.Read(mpd);
  if (!why.empty()) return Refused<TDashManifest>(std::move(why));
  return {std::move(reader.Result()), {}};
}

std::string TakeDashIndex(TDashManifest& manifest, const TDashIndexWait& wait, std::string_view bytes) {
  TDashTrack& track = wait.Audio && manifest.Audio ? *manifest.Audio : manifest.Video;
  if (wait.Piece >= track.Pieces.size() || !track.Pieces[wait.Piece].Waiting) return {};
  size_t room = MaxSegments;
  for (const TDashPiece& piece : track.Pieces) room -= piece.Segments.size();
  const TSidxRead index = ReadSidx(bytes, wait.Index.Range ? wait.Index.Range->Offset : 0, room);
  if (!index.Ok) return index.Error;
  TDashPiece& piece = track.Pieces[wait.Piece];
  for (const TSidxSegment& each : index.Segments) {
    TSegment segment;
    segment.Start = wait.Offset + each.Start;
    segment.Duration = each.Duration;
    segment.Range = each.Range;
    segment.Run = wait.Pattern;
    piece.Segments.push_back(segment);
  }
  piece.Waiting = false;
  return {};
}

namespace {

TTrackPlan JoinPieces(TDashTrack&& track) {
  TTrackPlan plan = std::move(track.Plan);
  size_t count = 0;
  for (const TDashPiece& piece : track.Pieces) count += piece.Segments.size();
  // One Period's segments become the track's as they are; several are copied in turn, each let go
  // once copied, so that a track of MaxSegments is not held twice over.
  const bool one = std::count_if(track.Pieces.begin(), track.Pieces.end(),
                                 [](const TDashPiece& piece) { return !piece.Segments.empty(); }) == 1;
  if (!one) plan.Segments.reserve(count);
  for (TDashPiece& piece : track.Pieces) {
    if (piece.Segments.empty()) continue;
    if (one) {
      plan.Segments = std::move(piece.Segments);
      TUrlPattern& pattern = plan.Patterns[plan.Segments.front().Run];
      pattern.FirstSegment = 0;
      for (size_t i = 0; i < plan.Segments.size(); ++i) {
        TSegment& segment = plan.Segments[i];
        segment.Run = plan.RunFor({segment.Run, piece.Init, TSegmentRun::None});
        segment.SequenceOffset = static_cast<uint32_t>(i);
      }
      break;
    }
    piece.Segments.front().Discontinuity = !plan.Segments.empty();
    for (TSegment& segment : piece.Segments) {
      TUrlPattern& pattern = plan.Patterns[segment.Run];
      if (&segment == &piece.Segments.front()) pattern.FirstSegment = plan.Segments.size();
      segment.Run = plan.RunFor({segment.Run, piece.Init, TSegmentRun::None});
      segment.SequenceOffset = static_cast<uint32_t>(plan.Segments.size());
      plan.Segments.push_back(segment);
    }
    std::vector<TSegment>().swap(piece.Segments);
  }
  return plan;
}

}  // namespace

TPresentation JoinDashPeriods(TDashManifest&& manifest) {
  TPresentation presentation;
  presentation.Video = JoinPieces(std::move(manifest.Video));
  if (manifest.Audio) presentation.Audio = JoinPieces(std::move(*manifest.Audio));
  presentation.Duration = manifest.Duration;
  if (presentation.Duration == 0 && !presentation.Video.Segments.empty())
    presentation.Duration = presentation.Video.Segments.back().Start + presentation.Video.Segments.back().Duration;
  return presentation;
}

}  // namespace tavikon::follow
