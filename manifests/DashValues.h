// The values a DASH manifest writes in its attributes: durations, byte
// ranges, and the URL templates of SegmentTemplate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "manifests/Presentation.h"

namespace tavikon::follow {

// An ISO 8601 duration as MPDs write it ("PT1H2M3.5S", "P1DT2H"), in seconds below MaxSeconds.
std::optional<double> ReadIsoDuration(std::string_view text);

// "first-last", both inclusive, as indexRange, mediaRange and Initialization@range write it.
std::optional<TByteRange> ReadDashRange(std::string_view text);

struct TTemplateValues {
  std::string_view RepresentationId;
  uint64_t Bandwidth = 0;
  std::optional<uint64_t> Number;  // absent where the template may not use it (an initialization)
  std::optional<uint64_t> Time;
};

// The template with $RepresentationID$, $Number$, $Bandwidth$, $Time$ (the numbers with an optional
// %0<width>d) and $$ replaced. Nothing for an unknown identifier or format, one the values do not
// have, a width above MaxTemplateWidth, or a result longer than MaxUrlLength.
std::optional<std::string> ExpandDashTemplate(std::string_view pattern, const TTemplateValues& values);

}  // namespace tavikon::follow
