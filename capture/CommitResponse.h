#pragma once
// The one way a finished body reaches the URL cache: whatever the browser
// kept (a page's part, a media file fetched whole, a file the user saved)
// is committed here with the response it came with, as Internet Explorer
// kept what it loaded.

#include <ctime>
#include <string>

#include "capture/HttpResponse.h"
#include "capture/UrlCache.h"

namespace tavikon {

// Where a body comes from.
enum class TBodySource {
  // What the browser itself loaded or saved: a page's part, a download.
  Browser,
  // A file fetched whole in the background for a page (gtk/MediaFetch).
  WholeFetch,
};

struct TCommitOutcome {
  bool Committed = false;
  // Why not, in a few words, when not committed.
  std::string Reason;
};

// Commits the finished body in bodyFileUtf8 (it stays where it is; the cache
// keeps a copy) as the normal entry of response.Url: the header text as
// Internet Explorer stored it, expiry and last-modified from the headers, an
// extension from the URL or the content type. Only a whole body of a 200
// response to an http(s) URL that may be stored is committed; a body whose
// size differs from the length the server announced is refused, so nothing
// cut short is ever kept. The cache replaces an earlier entry of the URL.
// A media file of kNoteworthyMediaBytes or more that is committed is
// reported as a kept video (platform/KeptVideo.h), named after the URL.
// A video or audio file fetched whole for a page is what the page played:
// it is kept until the user deletes it (TEntryKeeping::UntilDeleted); every
// other body is a normal entry, which goes when the cache needs room.
TCommitOutcome CommitResponseToCache(IUrlCache& cache, const THttpResponse& response,
                                     const std::string& bodyFileUtf8, time_t now,
                                     TBodySource source = TBodySource::Browser);

}  // namespace tavikon
