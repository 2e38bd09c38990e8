#pragma once
#include <string>
#include <string_view>

namespace tavikon {

// Decodes an address as the browser reported it, in the system code page:
// every "+" becomes a blank, "%hh" becomes the byte hh and "%uhhhh" the
// UTF-16 code unit hhhh as the code page expresses it. Its time grows with
// the length of the address alone, however many "%u" escapes it holds. The
// pages write "%" and "+" of paths and URLs into command links escaped
// (CommandLinkArgument), so this gives back their exact bytes.
//
// It never fails: an escape that does not hold hex digits, or whose value is
// 0, vanishes together with the characters it covers ("%" and two more, or
// "%u" and four more), so the result can never hold a NUL byte.
std::string DecodeUrl(std::string_view text);

}  // namespace tavikon
