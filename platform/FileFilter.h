#pragma once
// The save dialog's filter and default-extension rules, apart from GTK so
// that they test without a display.

#include <string>
#include <string_view>
#include <vector>

namespace tavikon {

// One entry of the dialog's type list: a description and its patterns.
struct TFileFilter {
  std::string Description;
  std::vector<std::string> Patterns;
  bool operator==(const TFileFilter&) const = default;
};

// Reads "description|patterns|description|patterns": patterns within one
// entry are separated by ";", and "*.*" means every file (also those
// without a dot). A description without patterns at the end is dropped.
std::vector<TFileFilter> ParseFileFilter(std::string_view filter);

// The name the user chose, with the default extension appended when its
// file-name part has none. The extension is taken with or without its dot;
// an empty one appends nothing.
std::string WithDefaultExtension(std::string_view path, std::string_view extension);

}  // namespace tavikon
