#include "ui/logic/ForumAddress.h"

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace tavikon {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// An http, https or file address: the scheme, "://" and more. Blanks and
// control characters are refused anywhere, since the browser's address
// parser drops them and would read another address than the one checked.
bool IsForumAddress(std::string_view address) {
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  for (std::string_view scheme : {"http://", "https://", "file://"})
    if (StartsWithNoCase(address, scheme) && address.size() > scheme.size()) return true;
  return false;
}

}  // namespace

std::string DefaultForumAddress() { return "https://forum.tavikon.example/"; }

std::string ChooseForumAddress(const char* configured, std::ostream& warnings) {
  if (configured == nullptr || *configured == '\0') return DefaultForumAddress();
  if (IsForumAddress(configured)) return configured;
  // One line, whatever the value holds.
  std::string shown(configured);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  warnings << "tavikon: TAVIKON_FORUM_URL ignored (only http, https and file addresses are taken): " << shown
           << '\n';
  return DefaultForumAddress();
}

std::string ForumAddress() {
  static const std::string address = ChooseForumAddress(std::getenv("TAVIKON_FORUM_URL"), std::cerr);
  return address;
}

}  // namespace tavikon
