/*
 * Cuts the middle out of overlong names.
 */
#include "cache/ShortenFileName.h"

namespace tavikon {

std::string ShortenFileName(std::string_view name) {
  constexpr size_t MaxLength = 33;
  constexpr size_t Tail = 19;
  if (name.size() <= MaxLength) return std::string(name);
  std::string shortened(name.substr(0, 9));
  shortened += "...";
  shortened += name.substr(9, 2);
  // With 34 bytes this starts at offset 15, past the 11 already taken, so nothing repeats.
  shortened += name.substr(name.size() - Tail);
  return shortened;
}

}  // namespace tavikon
