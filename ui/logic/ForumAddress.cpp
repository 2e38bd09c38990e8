/*
 * Settles the forum address from the environment, falling back to an empty default when the value
 * is missing or refused.
 */
#include "ui/logic/ForumAddress.h"

#include <cstdlib>
#include <iostream>

#include "platform/WebAddress.h"

namespace tavikon {

std::string DefaultForumAddress() { return ""; }

std::string ChooseForumAddress(const char* configured, std::ostream& warnings) {
  if (configured == nullptr || *configured == '\0') return DefaultForumAddress();
  if (IsWebAddress(configured) || IsFileAddress(configured)) return configured;
  // One line, whatever the value holds.
  std::string shown(configured);
  // Newlines and other control bytes become "?"; the unsigned cast keeps UTF-8 bytes from 0x80 up
  // from counting as negative and being replaced.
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
