/*
 * Turns addresses into what the browser loads, and browser URIs back into what the navigation
 * logic reads. Outgoing, an address is sorted into a document, a local path or a web address, and
 * only the local path is rewritten, byte by byte, into an escaped file URI. Incoming, a reported
 * URI gets its non-ASCII characters back, while the URI of the page holding a clicked link is
 * decoded and compared with the program folder to settle the link's origin. The functions share no
 * state.
 */
#include "platform/BrowserAddress.h"

#include <optional>

#include "platform/PercentEscape.h"

namespace tavikon {
namespace {

constexpr std::string_view kAbout = "about:";
constexpr std::string_view kFileScheme = "file://";

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Only the text is folded to lower case, so the prefix must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(text[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (a != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

void AppendEscaped(std::string& out, std::string_view text, bool keepSlash) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : text) {
    if (IsUnreserved(c) || (keepSlash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

// How many continuation bytes a UTF-8 lead byte of a non-ASCII character
// announces; 0 when the byte cannot start one.
int ContinuationCount(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

// Whether the bytes form one well-formed UTF-8 character (no overlong forms,
// no surrogates, nothing beyond U+10FFFF).
bool IsWellFormedCharacter(const unsigned char* b, int length) {
  for (int i = 1; i < length; ++i)
    if ((b[i] & 0xC0) != 0x80) return false;
  // The lead byte has already passed ContinuationCount, so only the limits on the second byte
  // remain: E0 80 would begin an overlong form, and ED A0 a surrogate.
  if (length == 3) {
    if (b[0] == 0xE0 && b[1] < 0xA0) return false;
    if (b[0] == 0xED && b[1] >= 0xA0) return false;
  }
  if (length == 4) {
    if (b[0] == 0xF0 && b[1] < 0x90) return false;
    if (b[0] == 0xF4 && b[1] >= 0x90) return false;
  }
  return true;
}

}  // namespace

TBrowserTarget ResolveAddress(std::string_view addressUtf8) {
  if (StartsWithNoCase(addressUtf8, kAbout))
    return {TAddressKind::Html, std::string(addressUtf8.substr(kAbout.size()))};
  if (!addressUtf8.empty() && addressUtf8.front() == '/')
    return {TAddressKind::Uri, FilePathToUri(addressUtf8)};
  return {TAddressKind::Uri, std::string(addressUtf8)};
}

std::string FilePathToUri(std::string_view pathUtf8) {
  // In "/opt/Check.htm#Now" the text after the mark is plain, so "Now" becomes the fragment; in
  // "/opt/a#1/b.htm" a slash follows, so the "#" is escaped as "%23".
  size_t mark = pathUtf8.rfind('#');
  bool hasFragment = mark != std::string_view::npos &&
                     pathUtf8.find_first_of("/.", mark + 1) == std::string_view::npos;
  std::string uri(kFileScheme);
  AppendEscaped(uri, hasFragment ? pathUtf8.substr(0, mark) : pathUtf8, true);
  if (hasFragment) {
    uri += '#';
    AppendEscaped(uri, pathUtf8.substr(mark + 1), false);
  }
  return uri;
}

std::string HandlerUrlFromUri(std::string_view uri) {
  std::string out;
  out.reserve(uri.size());
  size_t i = 0;
  while (i < uri.size()) {
    auto lead = PercentEscapedByte(uri, i);
    int more = lead ? ContinuationCount(*lead) : 0;
    if (more > 0) {
      unsigned char bytes[4] = {*lead};
      bool complete = true;
      for (int k = 1; k <= more && complete; ++k) {
        // An escape takes three characters, so the k-th continuation sits at i + 3k: "%E8%A7%86"
        // is read at 0, 3 and 6, and i then moves on by 9.
        auto next = PercentEscapedByte(uri, i + 3 * k);
        if (next) bytes[k] = *next;
        complete = next.has_value();
      }
      if (complete && IsWellFormedCharacter(bytes, more + 1)) {
        out.append(reinterpret_cast<const char*>(bytes), more + 1);
        i += 3 * (more + 1);
        continue;
      }
    }
    // Copies one character only, so after a broken sequence the escapes behind it are still tried
    // on their own; "%26" announces no continuation and passes through unchanged.
    out += uri[i++];
  }
  return out;
}

TNavigationOrigin LinkOrigin(std::string_view pageUri, std::string_view programFolderUtf8) {
  // Only the three page files the program writes into its own folder may
  // carry command links; a URI with a host, or one that climbs out of a
  // folder, is never one of them.
  if (!StartsWithNoCase(pageUri, kFileScheme) || pageUri.size() <= kFileScheme.size() ||
      pageUri[kFileScheme.size()] != '/')
    return TNavigationOrigin::OtherPage;
  std::string_view encodedPath = pageUri.substr(kFileScheme.size());
  // Cut before decoding, so an escaped "%3F" or "%23" in a folder name stays part of the path.
  encodedPath = encodedPath.substr(0, encodedPath.find_first_of("?#"));
  std::string path = PercentDecode(encodedPath);
  // Checked after decoding, so dot segments spelled "%2E%2E" are caught too.
  if (path.find('\0') != std::string::npos || path.find("/./") != std::string::npos ||
      path.find("/../") != std::string::npos)
    return TNavigationOrigin::OtherPage;
  size_t slash = path.rfind('/');
  std::string_view folder = std::string_view(path).substr(0, slash + 1);
  std::string_view name = std::string_view(path).substr(slash + 1);
  bool pageFile = name == "Check.htm" || name == "View.htm" || name == "Copying.htm";
  return folder == programFolderUtf8 && pageFile ? TNavigationOrigin::OwnPage : TNavigationOrigin::OtherPage;
}

}  // namespace tavikon
