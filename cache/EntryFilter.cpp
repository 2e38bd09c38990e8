#include "cache/EntryFilter.h"

#include <charconv>
#include <string_view>

#include "cache/PathParts.h"
#include "platform/Error.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

// A signed 32-bit decimal number: an optional sign and digits, nothing else.
bool ParseInt32(const std::string& text, int32_t& value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last;
}

// Whether `extension` (with its dot) is one of the ";"-separated extensions
// of the list (without dots).
bool InExtensionList(std::string_view extension, std::string_view list) {
  if (extension.empty() || extension.front() != '.') return false;
  extension.remove_prefix(1);
  for (;;) {
    const size_t end = list.find(';');
    if (list.substr(0, end) == extension) return true;
    if (end == std::string_view::npos) return false;
    list.remove_prefix(end + 1);
  }
}

}  // namespace

int64_t TScanFilter::Threshold() {
  if (!FThreshold) {
    const std::string text = FSettings.MinimumSizeKb + "000";
    int32_t value = 0;
    if (!ParseInt32(text, value)) throw TError("'" + Gb18030ToUtf8(text) + "' is not a valid integer value");
    FThreshold = value;
  }
  return *FThreshold;
}

bool TScanFilter::Passes(const TEntryInfo& entry) {
  const std::string& path = entry.LocalFileName;
  bool passes = true;
  if (FSettings.TypeFilterOn) {
    // The extension text is compared as it is: the type menu only ever puts
    // lower-case extensions there.
    passes = InExtensionList(Gb18030Lower(ExtensionPart(path)), FSettings.Extension);
    if (FSettings.AllTypes) passes = true;
  }
  if (FSettings.SizeFilterOn) {
    const int64_t threshold = Threshold();
    // A negative minimum lets every entry through.
    if (threshold > 0 && entry.Size < static_cast<uint64_t>(threshold)) passes = false;
  }
  if (FSettings.YouTubeFilterOn &&
      Gb18030Lower(FileNamePart(path)).find("get_video") != std::string::npos)
    passes = true;
  return passes;
}

}  // namespace tavikon
