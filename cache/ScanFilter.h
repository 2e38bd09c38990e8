#pragma once
// The settings of the scan's filter, with the values the program starts
// with. Only the file-type menu changes them while the program runs.

#include <string>

namespace tavikon {

// The extensions of every video and audio file the window keeps, as the type
// choice "all video files" lists them, separated by ";": what recordings and
// followed videos are built as (MP4, WebM, Matroska, audio alone too) and
// what the background fetches keep under a media file's own name. Flash
// movies have a choice of their own.
inline constexpr char kAllVideoExtensions[] =
    "flv;f4v;mp4;m4v;webm;mkv;wmv;asf;avi;mov;3gp;mpg;mpeg;ogv;rm;rmvb;"
    "m4a;mp3;wma;ogg;oga;opus;wav;aac;flac";

struct TFilterSettings {
  bool TypeFilterOn = true;         // CheckBox1
  // extEdit, without the dot: one extension, or several separated by ";".
  // The program starts with every video type, so what the window just kept
  // is in the first list, whatever it was built as.
  std::string Extension = kAllVideoExtensions;
  bool AllTypes = false;            // the check mark of the "all files" type item (DS5)
  bool SizeFilterOn = false;        // CheckBox2
  std::string MinimumSizeKb = "50"; // SizeEdit, in thousands of bytes
  bool YouTubeFilterOn = true;      // CheckBox3
};

}  // namespace tavikon
