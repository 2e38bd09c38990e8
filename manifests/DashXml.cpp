/*
 * Turns MPD text into a tree of TXmlElement through GMarkup callbacks that share one TTreeBuild.
 * StartElement hangs each kept element under the innermost open one, Text gathers BaseURL
 * characters, and EndElement undoes what StartElement did, so the two must agree on Depth and
 * SkippedFrom. A callback that refuses the input records its reason through Stop, which also sets
 * the GError that ends the parse. ReadMpdXml then returns that reason or the finished tree.
 */
#include "manifests/DashXml.h"

#include <glib.h>

#include <algorithm>
#include <array>

#include "manifests/ReadLimits.h"
#include "manifests/TextNumbers.h"

namespace tavikon::follow {
namespace {

// The elements the presentation is read from; everything else is skipped whole.
constexpr std::array<std::string_view, 17> KeptElements = {
    "MPD",         "Period",          "AdaptationSet",     "Representation",    "BaseURL",
    "SegmentBase", "SegmentList",     "SegmentURL",        "SegmentTemplate",   "SegmentTimeline",
    "S",           "Initialization",  "ContentProtection", "EssentialProperty", "SupplementalProperty",
    "Role",        "ContentComponent"};

struct TTreeBuild {
  TXmlElement Root;
  std::vector<TXmlElement*> Open;  // the kept elements from the root to the innermost open one
  int Depth = 0;                   // of all elements, kept or not
  int SkippedFrom = 0;             // the depth of the outermost skipped element open; 0 when none
  size_t Kept = 0;
  std::string Why;
};

GQuark TreeQuark() { return g_quark_from_static_string("tavikon-mpd-xml"); }

void Stop(TTreeBuild& build, std::string why, GError** error) {
  // Kept apart from the GError because the parser is created with G_MARKUP_PREFIX_ERROR_POSITION,
  // which puts a position in front of a callback's message.
  build.Why = std::move(why);
  g_set_error_literal(error, TreeQuark(), 0, build.Why.c_str());
}

std::string_view LocalName(std::string_view name) {
  // The last colon counts: "mpd:Period" gives "Period", and a name without a colon is returned
  // whole.
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void StartElement(GMarkupParseContext*, const gchar* name, const gchar** attributeNames, const gchar** attributeValues,
                  gpointer data, GError** error) {
  TTreeBuild& build = *static_cast<TTreeBuild*>(data);
  if (++build.Depth > MaxXmlDepth) return Stop(build, "malformed MPD: elements nested too deep", error);
  if (build.SkippedFrom) return;
  const std::string_view local = LocalName(name);
  const bool root = build.Open.empty();
  // Nothing is open but the root already has its name, so the first root was closed before this
  // element.
  if (root && !build.Root.Name.empty()) return Stop(build, "malformed MPD: a second root element", error);
  if (root ? local != "MPD" : std::find(KeptElements.begin(), KeptElements.end(), local) == KeptElements.end()) {
    if (root) return Stop(build, "not an MPD", error);
    // Until this element closes, its descendants only move Depth. For one skipped at depth 3, a
    // child at depth 4 is ignored, and the end tag at depth 3 clears the mark.
    build.SkippedFrom = build.Depth;
    return;
  }
  if (++build.Kept > MaxXmlElements) return Stop(build, "too large (too many elements in the MPD)", error);
  TXmlElement* element = &build.Root;
  if (!root) {
    // Growing Children may move the earlier siblings, but those are closed and no longer in Open.
    // The pointers in Open lead to ancestors, whose own vectors do not change here, so they stay
    // valid.
    build.Open.back()->Children.emplace_back();
    element = &build.Open.back()->Children.back();
  }
  element->Name = local;
  for (size_t i = 0; attributeNames[i]; ++i)
    element->Attributes.emplace_back(LocalName(attributeNames[i]), attributeValues[i]);
  build.Open.push_back(element);
}

void EndElement(GMarkupParseContext*, const gchar*, gpointer data, GError**) {
  TTreeBuild& build = *static_cast<TTreeBuild*>(data);
  // Compared before Depth is lowered, so it is the depth the start tag had. Depth is at least 1
  // here, so a SkippedFrom of 0 cannot match.
  if (build.SkippedFrom == build.Depth)
    build.SkippedFrom = 0;
  else if (!build.SkippedFrom)
    build.Open.pop_back();
  --build.Depth;
}

void Text(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError** error) {
  TTreeBuild& build = *static_cast<TTreeBuild*>(data);
  // Only a BaseURL's text is read.
  if (build.SkippedFrom || build.Open.empty() || build.Open.back()->Name != "BaseURL") return;
  std::string& kept = build.Open.back()->Text;
  // GMarkup may deliver the text in several pieces, so the limit applies to their sum.
  if (kept.size() + length > MaxUrlLength) return Stop(build, "malformed MPD: a BaseURL too long", error);
  kept.append(text, length);
}

}  // namespace

std::string_view TXmlElement::Attribute(std::string_view name) const {
  for (const auto& [key, value] : Attributes)
    if (key == name) return value;
  return {};
}

bool TXmlElement::Has(std::string_view name) const {
  return std::any_of(Attributes.begin(), Attributes.end(), [&](const auto& each) { return each.first == name; });
}

const TXmlElement* TXmlElement::Child(std::string_view name) const {
  for (const TXmlElement& child : Children)
    if (child.Name == name) return &child;
  return nullptr;
}

TRead<TXmlElement> ReadMpdXml(std::string_view text) {
  static const GMarkupParser parser = {StartElement, EndElement, Text, nullptr, nullptr};
  TTreeBuild build;
  GMarkupParseContext* context = g_markup_parse_context_new(&parser, G_MARKUP_PREFIX_ERROR_POSITION, &build, nullptr);
  GError* error = nullptr;
  // The end call runs only when the parse succeeded, so error is still null when it is passed the
  // second time.
  const bool read = g_markup_parse_context_parse(context, text.data(), static_cast<gssize>(text.size()), &error) &&
                    g_markup_parse_context_end_parse(context, &error);
  std::string why = build.Why;
  if (!read && why.empty()) why = "malformed MPD: " + ShownText(error ? error->message : "", 120);
  if (error) g_error_free(error);
  g_markup_parse_context_free(context);
  if (!why.empty()) return Refused<TXmlElement>(std::move(why));
  if (build.Root.Name.empty()) return Refused<TXmlElement>("not an MPD");
  return {std::move(build.Root), {}};
}

}  // namespace tavikon::follow
