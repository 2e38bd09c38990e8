#pragma once
// A response as the browser received it: what the URL cache keeps of it
// besides the body.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavikon {

struct THttpResponse {
  std::string Url;  // UTF-8, as WebKit spells it
  int Status = 0;
  // Name and value of each header line, in the order the server sent them.
  std::vector<std::pair<std::string, std::string>> Headers;

  // The value of the first header of that name (any case).
  std::optional<std::string> Header(std::string_view name) const;
};

// Whether the body came compressed (a Content-Encoding other than identity):
// WebKit hands it on decoded, so the stored body is not what Content-Length
// counted.
bool IsCompressedTransfer(const THttpResponse& response);

// ASCII lower case; other bytes stay as they are.
std::string AsciiLower(std::string_view text);

}  // namespace tavikon
