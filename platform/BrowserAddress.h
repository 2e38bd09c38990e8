#pragma once
// The address rules of the embedded browser, kept apart from WebKit so that
// they can be tested without a display: what a Navigate address asks the
// browser to show, how a local path becomes a file:// URI, what a URI that
// WebKit reports looks like to the before-navigate handler, and where a
// clicked link comes from.

#include <string>
#include <string_view>

#include "platform/Browser.h"

namespace tavikon {

enum class TAddressKind {
  Html,  // "about:" followed by a document, shown as it stands
  Uri    // anything to load: a file:// URI made from a local path, or a web address
};

struct TBrowserTarget {
  TAddressKind Kind;
  std::string Text;  // the document for Html, the URI for Uri
};

// What Navigate shows for an address: "about:" + HTML is the document itself;
// a path starting with "/" is a local file (its last "#name" the fragment);
// anything else is a web address handed to the browser unchanged.
TBrowserTarget ResolveAddress(std::string_view addressUtf8);

// A file:// URI for a local path, optionally ending in "#fragment". A "#" is
// the fragment mark only when the text after the last "#" is a plain name
// (no "/" and no "."), so folders and files whose names hold a "#" keep it.
// Every byte but unreserved characters and "/" is percent-escaped.
std::string FilePathToUri(std::string_view pathUtf8);

// The URL the before-navigate handler gets for a URI that WebKit reports:
// percent escapes that spell a non-ASCII UTF-8 character become that
// character again, as the Windows control reports addresses; every other
// escape stays for the command decoder.
std::string HandlerUrlFromUri(std::string_view uri);

// Where a link clicked in the page at pageUri comes from: OwnPage when that
// page is one of the page files that carry command links (Check.htm,
// View.htm, Copying.htm) directly in the program folder (a UTF-8 path ending
// in "/"), OtherPage otherwise: the start page and any other file there are
// followed like web pages.
TNavigationOrigin LinkOrigin(std::string_view pageUri, std::string_view programFolderUtf8);

}  // namespace tavikon
