#pragma once
// What counts as a media file among the responses the browser receives, and
// the extension its cache entry gets.

#include <string>
#include <string_view>

namespace tavikon {

// The lower-cased extension of the URL's last path segment (without query
// and fragment); "" when it has none.
std::string UrlExtension(std::string_view url);

// What a file fetched from the URL is called: its last path segment,
// percent-escapes decoded; the host when the path names no file.
std::string UrlFileTitle(std::string_view url);

// The media type of a Content-Type value, lower-cased, without parameters.
std::string MediaTypeOf(std::string_view contentType);

// Whether a response is a media file that is fetched whole: audio and video
// types, Flash movies and FLV, and responses whose type says nothing (none,
// or an octet-stream) but whose URL names a media file, or the "get_video"
// addresses some sites serve their videos from.
bool IsMediaResponse(std::string_view url, std::string_view contentType);

// Whether a response is a media file (IsMediaResponse) that is video or
// audio: a Flash movie is not.
bool IsAudioOrVideo(std::string_view url, std::string_view contentType);

// Whether a response is a segment of a stream that a player feeds to Media
// Source Extensions (MPEG-TS, ISO segments, ".m4s"): no player opens one on
// its own, and the stream is recorded whole as the page appends it.
bool IsStreamSegment(std::string_view url, std::string_view contentType);

// Whether the URL alone names a media file (an <embed> source before its
// response is known).
bool IsMediaUrl(std::string_view url);

// The extension the cache entry is given (without dot): the URL's own when
// it has a plain one, else one for the content type, else "".
std::string CacheExtension(std::string_view url, std::string_view contentType);

}  // namespace tavikon
