#pragma once
#include <string>

namespace tavikon {

// The address of the forum page, opened by the forum badge and by "bbs://".
// The environment variable TAVIKON_FORUM_URL overrides the built-in address
// when it is set and not empty. UTF-8, as the browser takes it.
std::string ForumAddress();

}  // namespace tavikon
