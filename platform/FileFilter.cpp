/*
 * Turns the filter text of a file dialog into description and pattern pairs, and completes a
 * chosen file name with a default extension. Both work on plain text and touch no file.
 */
#include "platform/FileFilter.h"

namespace tavikon {
namespace {

// Keeps empty parts: "a||b" gives "a", "" and "b", so descriptions and patterns stay paired by
// position.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::vector<TFileFilter> ParseFileFilter(std::string_view filter) {
  std::vector<TFileFilter> filters;
  if (filter.empty()) return filters;
  const std::vector<std::string> fields = Split(filter, '|');
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    TFileFilter entry{fields[i], {}};
    for (std::string& pattern : Split(fields[i + 1], ';')) {
      if (pattern.empty()) continue;
      // On Windows "*.*" also matches names without a dot.
      entry.Patterns.push_back(pattern == "*.*" ? "*" : std::move(pattern));
    }
    filters.push_back(std::move(entry));
  }
  return filters;
}

std::string WithDefaultExtension(std::string_view path, std::string_view extension) {
  std::string result(path);
  if (extension.empty() || extension == ".") return result;
  // The dot is looked for only after the last "/": "/a.b/name" with "txt" becomes "/a.b/name.txt".
  // A name such as ".x" or "x." already counts as having an extension.
  const size_t nameStart = path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1;
  if (path.find('.', nameStart) != std::string_view::npos) return result;
  if (extension.front() != '.') result += '.';
  result += extension;
  return result;
}

}  // namespace tavikon
