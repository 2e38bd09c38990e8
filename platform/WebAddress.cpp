#include "platform/WebAddress.h"

#include <array>

namespace tavikon {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (size_t i = 0; i < lowerPrefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerPrefix[i]) return false;
  }
  return true;
}

// Blanks and control characters are refused anywhere: the browser's address
// parser drops some of them and would read another address than the one
// checked.
bool HasBlankOrControl(std::string_view address) {
  for (unsigned char c : address)
    if (c <= ' ' || c == 0x7F) return true;
  return false;
}

}  // namespace

bool IsWebAddress(std::string_view address) {
  if (HasBlankOrControl(address)) return false;
  for (std::string_view scheme : std::array<std::string_view, 2>{"http://", "https://"}) {
    if (!StartsWithNoCase(address, scheme)) continue;
    std::string_view rest = address.substr(scheme.size());
    // The host: what comes before the path, query or fragment.
    return !rest.empty() && rest.find_first_of("/?#\\") != 0;
  }
  return false;
}

bool IsFileAddress(std::string_view address) {
  constexpr std::string_view scheme = "file:///";
  return !HasBlankOrControl(address) && StartsWithNoCase(address, scheme) && address.size() > scheme.size();
}

}  // namespace tavikon
