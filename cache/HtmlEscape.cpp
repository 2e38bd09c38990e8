/*
 * Escapes and unescapes through one shared table, which keeps the two directions inverse; no
 * reference begins another, so its order is immaterial.
 */
#include "cache/HtmlEscape.h"

#include "cache/ByteEscape.h"

namespace tavikon {
namespace {

constexpr TByteEscape References[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};

}  // namespace

std::string HtmlEscape(std::string_view text) { return EscapeBytes(text, References); }

std::string HtmlUnescape(std::string_view text) { return UnescapeBytes(text, References); }

}  // namespace tavikon
