// Test media made at test time with ffmpeg's DASH muxer, which writes each
// stream's initialisation segment and media segments as files of their own,
// as a player would fetch them; and what ffprobe and a full decode say about
// a built file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "streams/StreamBuild.h"

namespace tavikon::streams::testing {

// A folder of its own under the system's temporary folder, removed at the end.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

struct TRendition {
  std::string Init;
  std::vector<std::string> Segments;  // in time order
};

// Runs `command` in a new folder and keeps that folder as folder/name, only
// once: test programs running side by side each make it under a name of
// their own and the first to finish gives it its name. Whether it is there.
bool MakeOnce(const std::string& folder, const std::string& name, const std::string& command);

// Runs ffmpeg with `arguments` (inputs, maps and codecs) into the DASH muxer
// with 1-second segments of `segmentType` ("mp4" or "webm"); the renditions by
// representation number. Empty when ffmpeg fails. The files are kept in
// `folder` under `name` and made only once (MakeOnce).
std::map<int, TRendition> MakeDash(const std::string& folder, const std::string& name, const std::string& arguments,
                                   const std::string& segmentType);

// An HLS stream of fragmented MP4 with 1-second segments, made once as
// MakeDash makes its: every stream `arguments` maps goes into the same
// fragments (one moof with a track fragment for each), as a player appends
// them to one SourceBuffer.
TRendition MakeHlsFmp4(const std::string& folder, const std::string& name, const std::string& arguments);

// The file ffmpeg writes with `arguments` (inputs, codecs, format and its
// options), made once; empty when ffmpeg fails.
std::string MakeFile(const std::string& folder, const std::string& name, const std::string& arguments);

// The command's standard output and error.
std::string RunCommand(const std::string& command);

std::string ReadWholeFile(const std::string& path);

// Records `appends` as a page would have appended them: into one data file,
// each append cut into pieces of at most `cut` bytes (0: whole).
TRecordedBuffer Record(const std::string& folder, const std::string& mimeType, const std::vector<std::string>& appends,
                       double timestampOffset = 0, size_t cut = 0);

struct TProbe {
  std::vector<std::string> Codecs;  // per stream, in order
  double Duration = 0;
  double Start = 0;
  std::string DecodeErrors;  // what `ffmpeg -v error -i FILE -f null -` prints
};
TProbe Probe(const std::string& file);

// An EBML element with an 8-byte size, of `payloadSize` bytes (when more
// than the payload, the rest is to follow).
std::string Element(const std::string& id, const std::string& payload, uint64_t payloadSize = 0);

// A WebM init segment made by hand: an EBML header, the start of a Segment
// and one VP9 video track numbered `track`.
std::string WebmInit(char track = 1);

// How many packets the file holds of each type of stream that are presented
// (an edit list may leave an encoder's first frames out), as ffprobe reads
// them: {{"audio", 282}, {"video", 150}}.
std::map<std::string, int> PacketCounts(const std::string& file);

// Everything the folder holds, by name.
std::vector<std::string> FolderNames(const std::string& folder);

}  // namespace tavikon::streams::testing
