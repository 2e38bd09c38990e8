// The byte stream a demuxer reads for one SourceBuffer: its segments, in the
// order SegmentOrder chose, laid out as ranges of the recorded file wherever
// the bytes stay as recorded, a few bytes made in memory (init segments, the
// heads of WebM Clusters), and patches: the moved times, trimmed sample
// counts and renumbered tracks written over the bytes as they are read.
// Nothing of a segment is copied into memory, so what the stream holds grows
// by a few bytes per segment, however large the segments are.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "streams/Segments.h"

namespace tavikon::streams {

struct TPiece {
  uint64_t Offset = 0;  // in the recorded file (FromFile), else in the stream's Memory
  uint64_t Size : 63 = 0;
  uint64_t FromFile : 1 = 0;
};

struct TOrderedStream {
  std::deque<TPiece> Pieces;
  std::string Memory;
  std::deque<TPatch> Patches;  // by At
  uint64_t Size = 0;
  size_t SegmentCount = 0;
  bool Switches = false;       // more than one initialisation segment is used
  std::vector<TTrack> Tracks;  // of the first initialisation segment used
  std::map<uint32_t, uint64_t> InitsAt;  // where each init segment's bytes lie in Memory
};

// What ordering changes in a stream's segments before they are joined, by
// where in the joined stream: bytes written over what was recorded (MP4
// times and trun sample counts) and WebM blocks left out.
struct TStreamEdits {
  std::vector<TPatch> Writes;
  std::vector<TStreamRange> Cuts;

  // Puts both in stream order; of writes to one place, the last made stays.
  void Sort();
};

// Adds bytes made in memory.
void AddBytes(TOrderedStream& ordered, const std::string& bytes);

// Adds the init segment's bytes (held in Memory once however often it is used).
void AddInit(TOrderedStream& ordered, const TParsedStream& stream, uint32_t init);

// Adds the segment with the (sorted) edits and `times`, the writes of its
// time fields at their places in its head: MP4, its bytes with the writes
// over them; WebM, a Cluster head made with the Timecode written and the
// size left, then its children but the holes and cuts.
void AddSegment(TOrderedStream& ordered, const TParsedStream& stream, const TAppendedBytes& bytes,
                const TMediaSegment& segment, const TStreamEdits& edits, const std::vector<TPatch>& times);

// Reads an ordered stream from start to end.
class TOrderedReader {
 public:
  TOrderedReader(const TOrderedStream& stream, const TAppendedBytes& bytes) : FStream(stream), FBytes(bytes) {}

  // Fills `to` with the stream's next bytes, up to `size`: how many, 0 at
  // its end. False when the recorded file cannot be read.
  bool Read(char* to, uint64_t size, uint64_t& filled);

 private:
  const TOrderedStream& FStream;
  const TAppendedBytes& FBytes;
  size_t FPiece = 0;
  uint64_t FWithin = 0;
  uint64_t FPosition = 0;
  size_t FPatch = 0;

  void ApplyPatches(char* to, uint64_t filled);
};

}  // namespace tavikon::streams
