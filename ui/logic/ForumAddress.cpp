#include "ui/logic/ForumAddress.h"

#include <cstdlib>

namespace tavikon {

std::string ForumAddress() {
  const char* configured = std::getenv("TAVIKON_FORUM_URL");
  if (configured != nullptr && *configured != '\0') return configured;
  return "";
}

}  // namespace tavikon
