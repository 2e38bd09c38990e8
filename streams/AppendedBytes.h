// The byte stream a SourceBuffer's parser saw: every append of one buffer,
// one after another, read from the file they were recorded into. Appends cut
// segments anywhere, so the segment readers work on this joined stream and
// never on single appends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "streams/StreamBuild.h"

namespace tavikon::streams {

// A range of the recorded file (not of the joined stream).
struct TFileRange {
  uint64_t Offset = 0;
  uint64_t Size = 0;
};

class TAppendedBytes {
 public:
  TAppendedBytes() = default;
  ~TAppendedBytes();
  TAppendedBytes(const TAppendedBytes&) = delete;
  TAppendedBytes& operator=(const TAppendedBytes&) = delete;

  // Opens the recorded file. Appends that reach past its end are cut at the
  // end (a recording stopped mid-write); false with a message when the file
  // cannot be opened.
  bool Open(const std::string& dataFile, const std::vector<TRecordedAppend>& appends, std::string& error);
  // The same over bytes in memory (the fuzz target and tests).
  void OpenMemory(std::string bytes, const std::vector<TRecordedAppend>& appends);

  uint64_t Size() const { return FSize; }
  size_t AppendCount() const { return FStarts.size(); }
  // Where append `index` starts in the joined stream.
  uint64_t AppendStart(size_t index) const { return FStarts[index]; }
  // The append whose bytes hold `offset` (the last one for the end).
  size_t AppendAt(uint64_t offset) const;
  const TRecordedAppend& Append(size_t index) const { return FAppends[index]; }

  // Up to `size` bytes at `offset`; fewer at the end of the stream.
  std::string Read(uint64_t offset, size_t size) const;
  // The same as a view of a window of the stream kept for the readers, good
  // until the next call: reading boxes and elements one after another costs
  // one read of the file per window, not one per box. Not for use from two
  // threads at once.
  std::string_view Peek(uint64_t offset, size_t size) const;
  // The recorded-file ranges that make up [offset, offset + size).
  void FileRanges(uint64_t offset, uint64_t size, std::vector<TFileRange>& to) const;
  // Copies recorded-file bytes (from FileRanges) into `to`; false on a read error.
  bool ReadFileRange(const TFileRange& range, char* to) const;

 private:
  int FFile = -1;
  std::string FMemory;
  bool FInMemory = false;
  std::vector<TRecordedAppend> FAppends;  // cut to what the file holds
  std::vector<uint64_t> FStarts;          // of each append in the joined stream
  uint64_t FSize = 0;
  mutable std::string FWindow;
  mutable uint64_t FWindowStart = 0;

  void Index(const std::vector<TRecordedAppend>& appends, uint64_t fileSize);
  void ReadInto(uint64_t offset, size_t size, std::string& to) const;
};

}  // namespace tavikon::streams
