#pragma once
#include <iosfwd>
#include <string>

namespace tavikon {

// The forum address when none is configured: empty, since the product has
// no forum online and the program's own start page stands in for it.
std::string DefaultForumAddress();

// The forum address for a configured value (nullptr or empty when there is
// none): the value when it is an http, https or file address (IsWebAddress,
// IsFileAddress), otherwise the default. A refused value is reported in one
// line on `warnings`: anything else would open as the forum page a command
// link (a "bbs://" opens the forum again, without end), a script or an
// address of no web page.
std::string ChooseForumAddress(const char* configured, std::ostream& warnings);

// The address of the forum page, opened by the forum badge and by "bbs://":
// TAVIKON_FORUM_URL, chosen as above once per process (a refused value is
// reported on standard error once). UTF-8, as the browser takes it.
std::string ForumAddress();

}  // namespace tavikon
