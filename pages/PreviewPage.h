#pragma once
// The preview page View.htm: one found file's header with its save-and-delete
// link and the player or viewer that suits its type, spliced into the list
// page just ahead of the file's entry. The page only names the players; the
// browser plays the file.

#include <string>

#include "cache/SharedState.h"
#include "platform/Browser.h"

namespace tavikon {

// Where the Flash movie blocks send a browser that lacks the player.
inline constexpr const char* FlashCodebaseUrl =
    "https://download.tavikon.example/pub/shockwave/cabs/flash/swflash.cab#version=6,0,29,0";
inline constexpr const char* FlashPluginsPageUrl = "https://www.tavikon.example/go/getflashplayer";

// The lines spliced in for the cached file at `path` (GB18030): the header, then
// in this order each block whose test passes: the FLV player (extension
// ".flv" exactly, or "get_video" anywhere in the path), the Flash movie
// (".swf" exactly), the image (".jpg .bmp .png .gif .jpeg" in any case) and
// the media player (".wma .wmv .mp3 .mp4 .m4v .webm .m4a .ogg .opus .mkv" in
// any case). The path and the shown
// name are HTML-escaped; the file itself is never looked at.
TStringList PreviewBlock(const std::string& path);

// Which players a preview offers: the program's own types above, or for
// media from another browser's cache also the media player for what the
// web plays (".mov .aac .wav .flac" and the like), so that each of them
// plays.
enum class TPreviewPlayers { ProgramTypes, WithWebMedia };

// The same block for a file that the list names by another link argument:
// the save-and-delete link carries `linkArgument`, the players `file`.
TStringList PreviewBlock(const std::string& file, const std::string& linkArgument, TPreviewPlayers players);

// Writes View.htm into the program folder and shows it at the header.
// Throws TError when the page cannot be written.
void ShowPreview(const TSharedState& state, IBrowser& browser, const std::string& path);

// The preview of a listed entry whose body stands in `file`, spliced in at
// the entry whose links carry `linkArgument`.
void ShowPreview(const TSharedState& state, IBrowser& browser, const std::string& linkArgument,
                 const std::string& file, TPreviewPlayers players);

}  // namespace tavikon
