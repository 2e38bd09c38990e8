// Arbitrary bytes as a manifest and the documents fetched for it, through a
// whole follow: shared by the fuzz target and the test that replays what it
// found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tavikon::follow::testing {

// Between the documents of one input: the manifest first, then in turn the answer to each document
// the follow wants.
constexpr std::string_view DocumentSeparator = "\n#--next-document--\n";

// Follows the first document to its end, refreshes the video playlist once, and reads the whole input
// as a sidx. Aborts when the plan breaks a promise of the readers: an index outside its list, an
// empty or overlong URL, a range past 2^64, too many segments, a reason on more than one line.
void WorkOutManifest(const uint8_t* data, size_t size);

}  // namespace tavikon::follow::testing
