#include "cache/HtmlEscape.h"

namespace tavikon {
namespace {

struct TReference {
  char Character;
  std::string_view Text;
};

constexpr TReference References[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}};

}  // namespace

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    const TReference* match = nullptr;
    for (const TReference& reference : References)
      if (reference.Character == c) match = &reference;
    if (match != nullptr) out += match->Text; else out += c;
  }
  return out;
}

std::string HtmlUnescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const TReference* match = nullptr;
    if (text[i] == '&')
      for (const TReference& reference : References)
        if (text.substr(i, reference.Text.size()) == reference.Text) match = &reference;
    if (match != nullptr) {
      out += match->Character;
      i += match->Text.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace tavikon
