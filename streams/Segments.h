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
  uint64_t DefaultDuration = 0;  // MP4: its trex box's default sample duration, in ticks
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

// Bytes written over a stream at `At`: `Width` bytes of Value, big-endian.
struct TPatch {
  uint64_t At : 56 = 0;
  uint64_t Width : 8 = 0;
  uint64_t Value = 0;
};

struct TInitSegment {
  std::string Bytes;  // as it goes into the joined output (ftyp+moov; EBML header, Segment start, Info, Tracks)
  std::vector<TTrack> Tracks;
  bool Encrypted = false;
  uint64_t TimecodeScale = 1000000;  // WebM: nanoseconds per timecode unit
};

// One track's part of a media segment and the place that holds its time:
// an MP4 track fragment (traf) and its tfdt (4 or 8 bytes, big-endian, in
// the moof), or a WebM Cluster, all its tracks as one, and the Timecode of
// the head made for it (8 bytes). A traf without a tfdt has Width 0 and
// Position at the traf: it follows its track's fragment appended before it.
struct TTimeField {
  uint64_t Value = 0;  // as recorded, in the units of its track
  // Seconds its samples last (a WebM Cluster's: up to its last block and one
  // more frame), at most MaxFieldSeconds.
  float Duration = 0;
  uint32_t Position = 0;  // in the head
  uint32_t Track = 0;     // MP4: the track's id; WebM: 0
  uint8_t Width = 8;
  uint8_t TrackIndex = 0;  // MP4: its track's index in the segment's init segment, whose timescale it counts in
};

// What a time field's Duration holds at most (some 300 years): no span a page plays.
inline constexpr double MaxFieldSeconds = 1e10;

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
  // Its time fields, the stream's Times[FirstTime, FirstTime + TimeCount): a
  // segment without any has no place in time and is left out.
  uint32_t FirstTime = 0;
  uint32_t TimeCount = 0;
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

  const TTimeField& Time(const TMediaSegment& segment, uint32_t index) const { return Times[segment.FirstTime + index]; }
  double SecondsPerUnit(const TMediaSegment& segment, const TTimeField& field) const;

 private:
  std::unordered_multimap<uint64_t, uint32_t> FInitIndex;  // digest and size of Bytes -> index
  uint64_t FInitBytes = 0;
};

}  // namespace tavikon::streams
