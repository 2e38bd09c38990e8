// Numbers and byte ranges as manifests write them, read strictly: no sign,
// no surrounding text, no overflow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavikon::follow {

std::optional<uint64_t> ReadUnsigned(std::string_view text);
// A non-negative decimal ("4", "3.96", ".5"), below MaxSeconds.
std::optional<double> ReadSeconds(std::string_view text);
// Text from the manifest as it may appear in a one-line reason: printable UTF-8 characters (others as
// '?'), at most limit of them.
std::string ShownText(std::string_view text, size_t limit = 40);

}  // namespace tavikon::follow
