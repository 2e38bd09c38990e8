// What the segment readers find in one SourceBuffer's byte stream: its
// initialisation segments and its media segments, each media segment with
// the time its own bytes give it and the means to move it in time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "streams/AppendedBytes.h"

namespace tavikon::streams {

// A piece of a segment or of the ordered stream: bytes held in memory, or a
// range of the recorded file.
struct TPiece {
  std::string Bytes;
  TFileRange Range;
  bool FromFile = false;
};

// Adds the stream's bytes [offset, offset + size) to `pieces` as ranges of the recorded file.
inline void AddStreamRange(const TAppendedBytes& bytes, uint64_t offset, uint64_t size, std::vector<TPiece>& pieces) {
  std::vector<TFileRange> ranges;
  bytes.FileRanges(offset, size, ranges);
  for (const TFileRange& range : ranges) {
    if (!pieces.empty() && pieces.back().FromFile && pieces.back().Range.Offset + pieces.back().Range.Size == range.Offset)
      pieces.back().Range.Size += range.Size;
    else
      pieces.push_back({{}, range, true});
  }
}

enum class EStreamFormat { Unknown, Mp4, Webm };
enum class ETrackKind { Other, Video, Audio };

struct TTrack {
  uint64_t Id = 0;
  ETrackKind Kind = ETrackKind::Other;
  std::string Codec;       // the sample entry type (avc1, mp4a, Opus) or the CodecID (V_VP9, A_OPUS)
  uint64_t Timescale = 0;  // MP4: ticks per second of its media time
  uint64_t DefaultDuration = 0;  // MP4: its trex box's default sample duration, in ticks
};

struct TInitSegment {
  std::string Bytes;  // as it goes into the joined output (ftyp+moov; EBML header, Segment start, Info, Tracks)
  std::vector<TTrack> Tracks;
  bool Encrypted = false;
  uint64_t TimecodeScale = 1000000;  // WebM: nanoseconds per timecode unit
};

// One track's part of a media segment and the place in the segment's head
// that holds its time: an MP4 track fragment (traf) and its tfdt (4 or 8
// bytes, big-endian), or a WebM Cluster, all its tracks as one, and its
// Timecode (8 bytes). A traf without a tfdt has Width 0 and Position at the
// traf: it follows its track's fragment appended before it.
struct TTimeField {
  size_t Position = 0;
  int Width = 8;
  uint64_t Value = 0;
  double SecondsPerUnit = 0;
  uint64_t Track = 0;   // MP4: the track's id; WebM: 0
  double Duration = 0;  // seconds its samples last (a WebM Cluster's: up to its last block and one more frame)
};

struct TMediaSegment {
  size_t Init = 0;    // index into the stream's init segments
  size_t Append = 0;  // the append its first byte came in
  std::string Head;   // moof, or the Cluster's own header with its Timecode: kept in memory and retimed
  std::vector<TPiece> Body;  // the rest (mdat; the Cluster's blocks), mostly left where it was recorded
  uint64_t BodySize = 0;
  std::vector<TTimeField> Times;  // a segment without any has no place in time and is left out
};

struct TParsedStream {
  EStreamFormat Format = EStreamFormat::Unknown;
  std::vector<TInitSegment> Inits;
  std::vector<TMediaSegment> Segments;
  bool Encrypted = false;

  // Takes an init segment the page appended; the same one appended again
  // (players do at each switch back) is the one kept before. Its index.
  size_t KeepInit(TInitSegment&& init) {
    Encrypted = Encrypted || init.Encrypted;
    for (size_t i = 0; i < Inits.size(); ++i) {
      if (Inits[i].Bytes == init.Bytes) return i;
    }
    Inits.push_back(std::move(init));
    return Inits.size() - 1;
  }
};

// Readers are bounded: no element or box larger than this is taken into memory.
inline constexpr uint64_t MaxHeadBytes = 32u << 20;

}  // namespace tavikon::streams
