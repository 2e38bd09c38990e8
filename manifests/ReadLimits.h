// How much of a manifest the readers take. A manifest comes from the web, so
// every size, count and depth in it is bounded before it is used.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tavikon::follow {

constexpr size_t MaxManifestBytes = 4u << 20;  // a master or media playlist, an MPD, a sidx range
constexpr size_t MaxPlaylistLines = 1'000'000;
constexpr size_t MaxAttributes = 256;    // in one HLS attribute list
constexpr size_t MaxSegments = 200'000;  // in one track, all Periods together
constexpr size_t MaxPeriods = 1'000;
constexpr size_t MaxRenditions = 2'000;  // HLS variants and renditions, DASH representations
constexpr int MaxXmlDepth = 32;
constexpr size_t MaxUrlLength = 8'192;
constexpr int MaxTemplateWidth = 64;             // the N of a $Number%0Nd$
// What a plan may hold in memory, both tracks together (patterns, text pools, key tables included).
constexpr size_t MaxPlanBytes = 64u << 20;
constexpr double MaxSeconds = 30.0 * 24 * 3600;  // a segment, a Period, a presentation

}  // namespace tavikon::follow
