// The first stage of reading a DASH manifest: its XML as a small tree of the
// elements that describe the presentation, without meaning. GLib's GMarkup
// reads it: no DTD, no external entity, no network, by its design.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifests/Reading.h"

namespace tavikon::follow {

struct TXmlElement {
  std::string Name;  // without a namespace prefix
  std::vector<std::pair<std::string, std::string>> Attributes;
  std::string Text;  // a BaseURL's URL: the character data directly inside (empty for other elements)
  std::vector<TXmlElement> Children;

  // Empty when absent.
  std::string_view Attribute(std::string_view name) const;
  bool Has(std::string_view name) const;
  // The first child of that name; null when none.
  const TXmlElement* Child(std::string_view name) const;
};

// The root element with the descendants the DASH reader looks at (others are left out with their
// contents). Refuses malformed XML, elements nested deeper than MaxXmlDepth, and more than
// MaxXmlElements elements kept.
TRead<TXmlElement> ReadMpdXml(std::string_view text);

constexpr size_t MaxXmlElements = 500'000;

}  // namespace tavikon::follow
