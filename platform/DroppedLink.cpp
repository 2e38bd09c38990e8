#include "platform/DroppedLink.h"

#include <glib.h>

#include <fstream>
#include <iterator>

namespace tavikon {
namespace {

std::string_view Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n\f\v";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         g_ascii_strncasecmp(text.data() + text.size() - suffix.size(), suffix.data(), suffix.size()) == 0;
}

// An http or https address with a host and no blank or control character
// in it; an address broken over lines or padded with text is no link.
bool IsWebAddress(std::string_view text) {
  std::string_view rest;
  if (StartsWithNoCase(text, "http://")) rest = text.substr(7);
  else if (StartsWithNoCase(text, "https://")) rest = text.substr(8);
  else return false;
  if (rest.empty() || rest.front() == '/') return false;
  for (unsigned char c : text)
    if (c <= 32 || c == 127) return false;
  return true;
}

// The first line of the text that is not blank (nor, in a URI list, a
// comment).
std::string_view FirstItem(std::string_view data, TDropFormat format) {
  while (!data.empty()) {
    const size_t end = data.find('\n');
    std::string_view line = Trimmed(data.substr(0, end));
    if (!line.empty() && !(format == TDropFormat::UriList && line.front() == '#')) return line;
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 1);
  }
  return {};
}

// The text of a small local file named by a file URI, or nothing.
std::string ReadUrlFile(std::string_view fileUri) {
  gchar* path = g_filename_from_uri(std::string(fileUri).c_str(), nullptr, nullptr);
  if (path == nullptr) return {};
  std::ifstream in(path, std::ios::binary);
  g_free(path);
  std::string text;
  text.resize(kMaxUrlFileSize + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const size_t read = static_cast<size_t>(in.gcount());
  if (read > kMaxUrlFileSize) return {};
  text.resize(read);
  return text;
}

}  // namespace

std::string UrlFileAddress(std::string_view text) {
  bool inSection = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.starts_with("[")) {
      inSection = line == "[InternetShortcut]" || line == "[Desktop Entry]";
      continue;
    }
    // "URL[$e]=" is how some desktops mark a value to expand; it is taken
    // as it stands, expanded never.
    if (!inSection || !(line.starts_with("URL=") || line.starts_with("URL[$e]="))) continue;
    std::string_view value = Trimmed(line.substr(line.find('=') + 1));
    return IsWebAddress(value) ? std::string(value) : std::string();
  }
  return {};
}

std::string DroppedWebAddress(std::string_view data, TDropFormat format) {
  std::string_view item = FirstItem(data, format);
  if (IsWebAddress(item)) return std::string(item);
  if (StartsWithNoCase(item, "file://") && (EndsWithNoCase(item, ".url") || EndsWithNoCase(item, ".desktop")))
    return UrlFileAddress(ReadUrlFile(item));
  return {};
}

}  // namespace tavikon
