#pragma once
#include <string>

namespace tavikon {

// The address of the forum page, opened by the forum badge and by "bbs://":
// the environment variable TAVIKON_FORUM_URL when it is set and not empty,
// UTF-8 as the browser takes it. Empty when none is configured: the product
// has no forum online, and the program's own start page stands in for it.
std::string ForumAddress();

}  // namespace tavikon
