#pragma once
// The journal of what pages append to their Media Source Extensions
// buffers: each MediaSource a page opens is one recorded stream, each of its
// SourceBuffers a data file in the private scratch folder that the appended
// bytes are written to as they arrive, with where each append lies and the
// buffer's timestampOffset and mode at the time. Nothing is held in memory.
//
// Everything here comes from the page, which can see and fake all of it: a
// page reaches only the streams of the tokens it was given, every count and
// size is bounded, and a stream past its bound stops being recorded (what it
// has so far stays) with one line on standard error.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/AppendDigests.h"
#include "capture/DiskWatch.h"
#include "streams/StreamBuild.h"

namespace tavikon {

struct TRecordLimits {
  // Bytes of one stream, of all streams of one page, and of everything held
  // in scratch at once (streams still being built included). A film is
  // larger than any fixed bound of these: the disk bounds them (SpareBytes).
  uint64_t StreamBytes = UINT64_MAX;
  uint64_t PageBytes = UINT64_MAX;
  uint64_t HeldBytes = UINT64_MAX;
  // Bytes of one append: a segment, which no player makes this large.
  uint64_t AppendBytes = uint64_t(1) << 30;
  size_t TokensPerPage = 64;
  size_t StreamsPerPage = 32;
  size_t BuffersPerStream = 8;
  size_t AppendsPerBuffer = 200000;
  // What the disk can spare now (capture/DiskWatch), asked every few
  // megabytes: an append that the disk could not hold with the file built
  // from its stream stops the stream, which is kept as far as it got.
  TSpareBytes SpareBytes = nullptr;
};

// A stream whose recording is over, ready to be built into one file.
struct TFinishedStream {
  std::string PageUrl;  // where it was attached, without fragment
  std::string Title;    // the page's title, as last noted
  std::string Folder;   // its own folder in scratch, for the build's output too
  std::vector<TRecordedBuffer> Buffers;
  uint64_t Bytes = 0;
  // How long its MediaSource last said the presentation lasts; 0 when it
  // never said. What the page says: a hint for telling its videos apart.
  double Duration = 0;
  // Which video it is of (capture/RecordedVideo), filled in by the program
  // when it hands the stream over; "" for the page's stream.
  std::string Video;
  // Whether it stopped where the disk could spare no more.
  EKeptPart Cut = EKeptPart::Whole;
};

// What the page asked: one operation on one of its streams.
enum class TRecordOpKind { AddBuffer, Append, Note, End, Encrypted, Overrun, Other };

struct TRecordOp {
  TRecordOpKind Kind = TRecordOpKind::Other;
  std::string Token;
  uint32_t Stream = 0;
  uint32_t Buffer = 0;
  std::string MimeType;  // AddBuffer
  uint64_t Size = 0;     // Append: the bytes that follow
  double TimestampOffset = 0;
  bool SequenceMode = false;
  double Duration = 0;  // Note: the MediaSource's duration, when finite
  // AddBuffer, Note: what the stream is filed under, filled in by the
  // program (RecordPlaceOf), never taken from the page.
  std::string PageUrl;
  std::string Title;
};

// The answer to the page: go on, or stop sending for this stream.
enum class TRecordReply { Ok, Stop, Refused };

class TStreamRecorder {
 public:
  using TReport = std::function<void(const std::string& line)>;

  // folderUtf8 is the private scratch folder; report gets the lines for
  // standard error; digests, when given, learns every whole append.
  TStreamRecorder(std::string folderUtf8, TRecordLimits limits, TReport report,
                  std::shared_ptr<TAppendDigests> digests = nullptr);
  ~TStreamRecorder();
  TStreamRecorder(const TStreamRecorder&) = delete;
  TStreamRecorder& operator=(const TStreamRecorder&) = delete;

  // A new token for a document of the page on show, whose frame has this
  // address; none once the page has had its share.
  std::optional<std::string> Grant(const std::string& frameUrl = "");
  // The address of the frame a token of the page on show was given to; ""
  // for any other token.
  std::string FrameOf(const std::string& token) const;

  // Any operation but Append.
  TRecordReply Apply(const TRecordOp& op);

  // An append begins: its op.Size bytes follow through Write. nullopt when
  // it is not recorded (the reply says whether the page should stop). A
  // stream that the disk can hold no more of is handed over at once, to be
  // built from what it has (TakeEnded).
  std::optional<uint64_t> BeginAppend(const TRecordOp& op, TRecordReply& reply);
  // More bytes of an open append; false once it is no longer recorded (the
  // rest is not wanted). Bytes past the announced size end it.
  bool Write(uint64_t append, const void* data, size_t size);
  // The append's bytes are all there (or the transfer ended): it is kept
  // when exactly its announced size came, else taken back out of the file.
  TRecordReply EndAppend(uint64_t append);

  // The page on show was left: its tokens go, and its streams, ended or
  // not, are handed over (open appends are cut off and dropped).
  std::vector<TFinishedStream> LeavePage();
  // Streams whose MediaSource ended or was detached since the last call.
  std::vector<TFinishedStream> TakeEnded();
  // A handed-over stream's files are gone: its bytes no longer count.
  void Released(uint64_t bytes);

  // Whether the page on show has streams with bytes in them.
  bool PageHasStreams() const;

 private:
  struct TBuffer;
  struct TStream;
  struct TOpenAppend;
  TStream* StreamOf(const TRecordOp& op);
  void Stop(TStream& stream, const std::string& why);
  void DropOpenAppends(TStream& stream);
  TFinishedStream Hand(std::unique_ptr<TStream> stream);
  void Discard(TStream& stream);

  std::string FFolder;
  TRecordLimits FLimits;
  TReport FReport;
  std::shared_ptr<TAppendDigests> FDigests;
  TDiskWatch FDisk;
  uint32_t FPage = 0;
  uint64_t FNextName = 0;
  uint64_t FNextAppend = 0;
  // Token -> the page and the address of the frame it was given to.
  std::map<std::string, std::pair<uint32_t, std::string>> FTokens;
  size_t FTokensOfPage = 0;
  // By token and the page's own number for the stream.
  std::map<std::pair<std::string, uint32_t>, std::unique_ptr<TStream>> FStreams;
  std::map<uint64_t, std::unique_ptr<TOpenAppend>> FOpen;
  std::vector<TFinishedStream> FEnded;
  // What the page on show has recorded, its ended and dropped streams
  // included, until it is left.
  size_t FStreamsOfPage = 0;
  uint64_t FPageBytes = 0;
  uint64_t FHeldBytes = 0;
};

}  // namespace tavikon
