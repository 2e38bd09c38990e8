#pragma once
// What tells whether a cached copy is still the server's file: its entity
// tag, last-modified date and length.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "capture/HttpResponse.h"

namespace tavikon {

struct TValidators {
  std::optional<std::string> ETag;
  std::optional<std::string> LastModified;
  std::optional<uint64_t> Length;  // of the whole file
  bool operator==(const TValidators&) const = default;
};

// The length of the whole stored body a response announces: a Content-Range
// total of a partial response, else its Content-Length; nothing for a
// compressed transfer (the stored body is decoded) or when the value is not
// one plain number.
std::optional<uint64_t> AnnouncedLength(const THttpResponse& response);

TValidators ValidatorsOf(const THttpResponse& response);

// A response read back from an entry's header text: status line and header
// lines; lines that are no "Name: value" are skipped.
THttpResponse ParseHeaderText(std::string_view text, std::string url = "");

// Whether a cached entry (its header text and the size of its file) is a
// complete copy of the file these validators describe: every validator the
// response has matches the entry's, and the entry's file has the response's
// length (or, when the response gives none, the length the entry recorded).
bool CompleteCopyOf(const TValidators& response, std::string_view entryHeaderText, uint64_t entrySize);

}  // namespace tavikon
