// What the segment readers find in one SourceBuffer's byte stream: its
// initialisation segments and its media segments, each media segment with
// the time its own bytes give it and the places in its head that hold it.
//
// A recording may hold millions of small segments, so a segment is a few
// numbers saying where its bytes lie in the joined stream, never a copy of
// them: what a build holds grows by a small, fixed amount per segment.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "streams/AppendedBytes.h"

namespace tavikon::streams {

enum class EStreamFormat { Unknown, Mp4, Webm };
enum class ETrackKind { Other, Video, Audio };

struct TTrack {
  uint64_t Id = 0;
  ETrackKind Kind = ETrackKind::Other;
  std::string Codec;       // the sample entry type (avc1, mp4a, Opus) or the CodecID (V_VP9, A_OPUS)
  uint64_t Timescale = 0;  // MP4: ticks per second of its media time
};

// Readers are bounded: no element or box larger than this is taken into memory.
inline constexpr uint64_t MaxHeadBytes = 32u << 20;
// No codec name is longer; a longer one is cut (and then is no codec the program knows).
inline constexpr size_t MaxCodecBytes = 64;
// An init segment's tracks past this many are not looked at.
inline constexpr size_t MaxTracks = 64;
// What the different init segments of one stream may hold between them; a
// new one past that is not taken, nor the segments that follow it.
inline constexpr uint64_t MaxInitBytes = 16u << 20;

// A range of the joined stream (TFileRange is one of the recorded file).
struct TStreamRange {
  uint64_t Offset = 0;
  uint64_t Size = 0;
};

struct TInitSegment {
  std::string Bytes;  // as it goes into the joined output (ftyp+moov; EBML header, Segment start, Info, Tracks)
  std::vector<TTrack> Tracks;
  bool Encrypted = false;
  uint64_t TimecodeScale = 1000000;  // WebM: nanoseconds per timecode unit
};

// A place in a media segment's head that holds a time to rewrite when the
// segment moves: a tfdt (4 or 8 bytes) or the Cluster Timecode of the head
// made for it (8 bytes), big-endian.
struct TTimeField {
  uint64_t Value = 0;     // as recorded, in the units of its track
  uint32_t Position = 0;  // in the head
  uint8_t Width = 8;
  uint8_t Track = 0;  // MP4: its track's index in the segment's init segment, whose timescale it counts in
};

struct TMediaSegment {
  // Where its bytes begin in the joined stream: the moof (MP4), or the first
  // child of the Cluster that is kept (WebM).
  uint64_t Offset = 0;
  // The joined stream's bytes from Offset that it spans: moof and mdat; the
  // Cluster's children to its end, the ones left out (Holes) among them.
  uint64_t Size = 0;
  // MP4: the moof's bytes at Offset, which hold its times. WebM: 0, its
  // Cluster's head is made anew.
  uint32_t HeadSize = 0;
  uint32_t Init = 0;    // index into the stream's init segments
  uint32_t Append = 0;  // the append its first byte came in
  // Its time fields: the stream's Times[FirstTime, FirstTime + TimeCount).
  uint32_t FirstTime = 0;
  uint32_t TimeCount = 0;
  double Start = 0;     // seconds, as the bytes say
  double Duration = 0;  // seconds when the bytes tell it, else 0
};

struct TParsedStream {
  EStreamFormat Format = EStreamFormat::Unknown;
  std::vector<TInitSegment> Inits;
  // Deques: they grow without ever holding two copies of themselves.
  std::deque<TMediaSegment> Segments;
  std::deque<TTimeField> Times;
  // WebM: Cluster children inside segments that are left out (Timecode,
  // Position, PrevSize), in stream order.
  std::deque<TStreamRange> Holes;
  // WebM: the track numbers of blocks to rewrite, (offset << 8) | number, in stream order.
  std::deque<uint64_t> TrackNumbers;
  bool Encrypted = false;

  // Takes an init segment the page appended; the same one appended again
  // (players do at each switch back) is the one kept before. Its index;
  // none when the stream's init segments already hold MaxInitBytes.
  std::optional<uint32_t> KeepInit(TInitSegment&& init);

  double SecondsPerUnit(const TMediaSegment& segment, const TTimeField& field) const;

 private:
  std::unordered_multimap<uint64_t, uint32_t> FInitIndex;  // digest and size of Bytes -> index
  uint64_t FInitBytes = 0;
};

}  // namespace tavikon::streams
