// Which container holds a stream's tracks, from the codecs its initialisation
// segments name.
#pragma once

#include <string>
#include <vector>

#include "streams/Segments.h"

namespace tavikon::streams {

enum class EContainer { None, Mp4, Webm, Matroska };

// A codec's common name ("h264", "aac", "vp9", "opus"...) from an MP4 sample
// entry type or a Matroska CodecID; empty when it is not one the program knows.
std::string CodecFamily(const std::string& codec);

// MP4 when every track fits MP4 (H.264, H.265, AAC, MP3), WebM when every
// track fits WebM (VP8, VP9, AV1, Opus, Vorbis), Matroska for any other mix of
// known codecs; None when a track's codec is unknown or there is no track.
EContainer ChooseContainer(const std::vector<TTrack>& tracks);

const char* ExtensionOf(EContainer container);
std::string ContentTypeOf(EContainer container, bool hasVideo);

}  // namespace tavikon::streams
