#pragma once
// The rules of the browser's Flash scheme, kept apart from WebKit so that
// they can be tested without a display. Ruffle, the Flash Player emulator,
// cannot load its WebAssembly from file:// nor fetch a movie from there, so
// the browser serves both through a scheme of the program's own:
//   tavikon://ruffle/NAME    a file of Ruffle's, from the program folder's
//                            ruffle/, to any page;
//   tavikon://movie/TOKEN    one cached movie, granted to the program's own
//                            page that shows it, and to nothing else.
// A movie is never named by its path in the scheme: a movie that a page
// plays can fetch addresses relative to its own, and a path there would let
// it read any other file.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tavikon {

inline constexpr char kFlashScheme[] = "tavikon";
inline constexpr char kRuffleScriptUri[] = "tavikon://ruffle/ruffle.js";

enum class TFlashPart { RuffleFile, Movie, None };

struct TFlashRequest {
  TFlashPart Part = TFlashPart::None;
  std::string Name;  // a file name of ruffle/, or a movie's token
};

// What a scheme URI asks for. A Ruffle file name is one plain name (letters,
// digits, ".", "_", "-", not starting with "."), so a request never leaves
// ruffle/; anything else asks for nothing.
TFlashRequest ParseFlashUri(std::string_view uri);

// The Content-Type of a file of Ruffle's, by its extension; the WebAssembly
// must come as application/wasm for the browser to compile it while it loads.
std::string RuffleContentType(std::string_view name);

// The real path of a file that lies in a cache folder of the container (a
// folder below it, so index.dat itself is none), or nothing when it is no
// such regular file. Links are followed before the test, so none leads out.
std::optional<std::string> CachedFilePath(const std::string& pathUtf8, const std::string& containerUtf8);

// The movies granted to pages: each grant is a random token for one file and
// the page (its URI without fragment) that may fetch it.
class TMovieGrants {
 public:
  struct TGrant {
    std::string Token;
    std::string PathUtf8;
    std::string PageUri;
  };

  // A new grant; its token, 32 hexadecimal digits from the system's random
  // source. Only the newest grants are kept: a page has few movies.
  std::string Grant(std::string pathUtf8, std::string_view pageUri);
  // The file of a token for the page now shown, if the grant is that page's.
  std::optional<std::string> PathFor(std::string_view token, std::string_view shownPageUri) const;

 private:
  static constexpr size_t kMaxGrants = 64;
  std::deque<TGrant> FGrants;
};

// A URI without its fragment.
std::string_view WithoutFragment(std::string_view uri);

}  // namespace tavikon
