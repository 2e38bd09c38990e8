#include "capture/StreamRecorder.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "capture/CapturePolicy.h"

namespace tavikon {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxMimeType = 256;
constexpr size_t kMaxTitle = 1024;

std::string RandomToken() {
  unsigned char bytes[16] = {};
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return "";
    got += static_cast<size_t>(n);
  }
  std::string token;
  for (unsigned char b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    token += hex;
  }
  return token;
}

// Whether `size` more bytes take `used` past `limit`, never wrapping however
// large the page says `size` is.
bool Passes(uint64_t used, uint64_t size, uint64_t limit) { return used > limit || size > limit - used; }

// Writes all of it; false on failure.
bool WriteAll(int file, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(file, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

struct TStreamRecorder::TBuffer {
  TRecordedBuffer Recorded;
  uint64_t Size = 0;  // bytes of whole appends in the file
  bool Busy = false;  // an append is open
};

struct TStreamRecorder::TStream {
  std::pair<std::string, uint32_t> Key;  // its token and the page's number for it
  std::string PageUrl;
  std::string Title;
  std::string Folder;
  std::map<uint32_t, TBuffer> Buffers;
  uint64_t Bytes = 0;
  double Duration = 0;
  bool Stopped = false;
};

struct TStreamRecorder::TOpenAppend {
  TStream* Stream = nullptr;
  TBuffer* Buffer = nullptr;
  int File = -1;
  uint64_t Start = 0;
  uint64_t Announced = 0;
  uint64_t Received = 0;
  double TimestampOffset = 0;
  bool SequenceMode = false;
  bool Broken = false;
  TDigest Digest;
};

TStreamRecorder::TStreamRecorder(std::string folderUtf8, TRecordLimits limits, TReport report,
                                 std::shared_ptr<TAppendDigests> digests)
    : FFolder(std::move(folderUtf8)),
      FLimits(limits),
      FReport(std::move(report)),
      FDigests(std::move(digests)),
      FDisk(limits.SpareBytes) {}

TStreamRecorder::~TStreamRecorder() {
  for (auto& [id, open] : FOpen) close(open->File);
  for (auto& [key, stream] : FStreams) Discard(*stream);
  for (TFinishedStream& ended : FEnded) {
    std::error_code error;
    fs::remove_all(ended.Folder, error);
  }
}

std::optional<std::string> TStreamRecorder::Grant(const std::string& frameUrl) {
  if (FTokensOfPage >= FLimits.TokensPerPage) return std::nullopt;
  std::string token = RandomToken();
  if (token.empty()) return std::nullopt;
  ++FTokensOfPage;
  FTokens[token] = {FPage, frameUrl};
  return token;
}

std::string TStreamRecorder::FrameOf(const std::string& token) const {
  auto found = FTokens.find(token);
  return found == FTokens.end() ? "" : found->second.second;
}

TStreamRecorder::TStream* TStreamRecorder::StreamOf(const TRecordOp& op) {
  auto found = FStreams.find({op.Token, op.Stream});
  return found == FStreams.end() ? nullptr : found->second.get();
}

TRecordReply TStreamRecorder::Apply(const TRecordOp& op) {
  if (!FTokens.count(op.Token)) return TRecordReply::Refused;
  TStream* stream = StreamOf(op);
  switch (op.Kind) {
    case TRecordOpKind::AddBuffer: {
      if (op.MimeType.empty() || op.MimeType.size() > kMaxMimeType || !IsCacheableUrl(op.PageUrl))
        return TRecordReply::Refused;
      if (!stream) {
        // Ended streams count too: a page cannot make room by ending its streams.
        if (FStreamsOfPage >= FLimits.StreamsPerPage) return TRecordReply::Stop;
        std::string folder = FFolder + "/stream-" + std::to_string(FNextName++);
        std::error_code error;
        if (!fs::create_directory(folder, error)) return TRecordReply::Stop;
        auto made = std::make_unique<TStream>();
        made->Key = {op.Token, op.Stream};
        made->PageUrl = CacheUrl(op.PageUrl);
        made->Title = op.Title.substr(0, kMaxTitle);
        made->Folder = folder;
        stream = made.get();
        FStreams[{op.Token, op.Stream}] = std::move(made);
        ++FStreamsOfPage;
      }
      if (stream->Stopped) return TRecordReply::Stop;
      if (stream->Buffers.count(op.Buffer) || stream->Buffers.size() >= FLimits.BuffersPerStream)
        return TRecordReply::Refused;
      TBuffer& buffer = stream->Buffers[op.Buffer];
      buffer.Recorded.MimeType = op.MimeType;
      buffer.Recorded.DataFile = stream->Folder + "/buffer-" + std::to_string(op.Buffer);
      return TRecordReply::Ok;
    }
    case TRecordOpKind::Note:
      // A page that moves with pushState: the stream keeps the address it
      // was attached at and takes the title shown there.
      if (stream && CacheUrl(op.PageUrl) == stream->PageUrl) stream->Title = op.Title.substr(0, kMaxTitle);
      if (stream && op.Duration > 0) stream->Duration = op.Duration;
      return stream ? TRecordReply::Ok : TRecordReply::Refused;
    case TRecordOpKind::End: {
      if (!stream) return TRecordReply::Refused;
      DropOpenAppends(*stream);
      auto node = FStreams.extract({op.Token, op.Stream});
      FEnded.push_back(Hand(std::move(node.mapped())));
      return TRecordReply::Stop;
    }
    case TRecordOpKind::Encrypted:
      // Streams under encryption are not recorded.
      if (!stream) return TRecordReply::Refused;
      DropOpenAppends(*stream);
      Discard(*stream);
      FStreams.erase({op.Token, op.Stream});
      return TRecordReply::Stop;
    case TRecordOpKind::Overrun:
      if (!stream) return TRecordReply::Refused;
      Stop(*stream, "the page appended faster than its bytes could be taken");
      return TRecordReply::Stop;
    case TRecordOpKind::Append:
    case TRecordOpKind::Other:
      break;
  }
  return stream ? TRecordReply::Ok : TRecordReply::Refused;
}

void TStreamRecorder::Stop(TStream& stream, const std::string& why) {
  if (stream.Stopped) return;
  stream.Stopped = true;
  FReport("the stream of " + stream.PageUrl.substr(0, 200) + " is recorded no further: " + why);
}

std::optional<uint64_t> TStreamRecorder::BeginAppend(const TRecordOp& op, TRecordReply& reply) {
  reply = TRecordReply::Refused;
  if (!FTokens.count(op.Token)) return std::nullopt;
  TStream* stream = StreamOf(op);
  if (!stream) return std::nullopt;
  auto found = stream->Buffers.find(op.Buffer);
  if (found == stream->Buffers.end() || found->second.Busy) return std::nullopt;
  reply = TRecordReply::Stop;
  if (stream->Stopped) return std::nullopt;
  TBuffer& buffer = found->second;
  if (buffer.Recorded.Appends.size() >= FLimits.AppendsPerBuffer) {
    Stop(*stream, "more than " + std::to_string(FLimits.AppendsPerBuffer) + " appends");
    return std::nullopt;
  }
  if (op.Size > FLimits.AppendBytes) {
    Stop(*stream, "an append of more than " + std::to_string(FLimits.AppendBytes >> 20) + " MiB");
    return std::nullopt;
  }
  // The file built from the stream takes as much again as its appends.
  if (!FDisk.Fits(op.Size, stream->Bytes + op.Size)) {
    Stop(*stream, "the disk is nearly full: what was appended up to there is kept");
    DropOpenAppends(*stream);
    auto node = FStreams.extract(stream->Key);
    FEnded.push_back(Hand(std::move(node.mapped())));
    FEnded.back().Cut = EKeptPart::UpToFullDisk;
    return std::nullopt;
  }
  if (Passes(stream->Bytes, op.Size, FLimits.StreamBytes)) {
    Stop(*stream, "it passed " + std::to_string(FLimits.StreamBytes >> 20) + " MiB");
    return std::nullopt;
  }
  if (Passes(FPageBytes, op.Size, FLimits.PageBytes)) {
    Stop(*stream, "its page's streams passed " + std::to_string(FLimits.PageBytes >> 20) + " MiB");
    return std::nullopt;
  }
  if (Passes(FHeldBytes, op.Size, FLimits.HeldBytes)) {
    Stop(*stream, "recordings waiting to be kept hold " + std::to_string(FLimits.HeldBytes >> 20) + " MiB");
    return std::nullopt;
  }
  int file = open(buffer.Recorded.DataFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file < 0 || lseek(file, static_cast<off_t>(buffer.Size), SEEK_SET) < 0) {
    if (file >= 0) close(file);
    Stop(*stream, std::string("cannot write its file: ") + std::strerror(errno));
    return std::nullopt;
  }
  auto open = std::make_unique<TOpenAppend>();
  open->Stream = stream;
  open->Buffer = &buffer;
  open->File = file;
  open->Start = buffer.Size;
  open->Announced = op.Size;
  open->TimestampOffset = op.TimestampOffset;
  open->SequenceMode = op.SequenceMode;
  buffer.Busy = true;
  // Counted at once, so appends arriving side by side cannot pass the bounds.
  stream->Bytes += op.Size;
  FPageBytes += op.Size;
  FHeldBytes += op.Size;
  uint64_t id = ++FNextAppend;
  FOpen[id] = std::move(open);
  reply = TRecordReply::Ok;
  return id;
}

bool TStreamRecorder::Write(uint64_t append, const void* data, size_t size) {
  auto found = FOpen.find(append);
  if (found == FOpen.end()) return false;
  TOpenAppend& open = *found->second;
  if (open.Broken) return false;
  if (size > open.Announced - open.Received ||
      !WriteAll(open.File, static_cast<const char*>(data), size)) {
    open.Broken = true;
    return false;
  }
  open.Received += size;
  if (FDigests) open.Digest.Add(data, size);
  return true;
}

TRecordReply TStreamRecorder::EndAppend(uint64_t append) {
  auto found = FOpen.find(append);
  if (found == FOpen.end()) return TRecordReply::Stop;
  std::unique_ptr<TOpenAppend> open = std::move(found->second);
  FOpen.erase(found);
  TBuffer& buffer = *open->Buffer;
  TStream& stream = *open->Stream;
  buffer.Busy = false;
  const bool whole = !open->Broken && open->Received == open->Announced;
  // A cut-off or overlong append is taken back out whole: the file holds
  // whole appends only.
  if (!whole && ftruncate(open->File, static_cast<off_t>(open->Start)) != 0) stream.Stopped = true;
  close(open->File);
  const uint64_t unused = whole ? 0 : open->Announced;
  stream.Bytes -= unused;
  FPageBytes -= unused;
  FHeldBytes -= unused;
  if (!whole) return stream.Stopped ? TRecordReply::Stop : TRecordReply::Refused;
  if (FDigests) FDigests->Add(open->Announced, open->Digest.Value());
  if (open->Announced > 0)
    buffer.Recorded.Appends.push_back({open->Start, open->Announced, open->TimestampOffset, open->SequenceMode});
  buffer.Size += open->Announced;
  return stream.Stopped ? TRecordReply::Stop : TRecordReply::Ok;
}

void TStreamRecorder::DropOpenAppends(TStream& stream) {
  for (auto it = FOpen.begin(); it != FOpen.end();) {
    if (it->second->Stream == &stream) {
      it->second->Broken = true;
      EndAppend((it++)->first);
    } else {
      ++it;
    }
  }
}

TFinishedStream TStreamRecorder::Hand(std::unique_ptr<TStream> stream) {
  TFinishedStream finished;
  finished.PageUrl = stream->PageUrl;
  finished.Title = stream->Title;
  finished.Folder = stream->Folder;
  finished.Bytes = stream->Bytes;
  finished.Duration = stream->Duration;
  for (auto& [id, buffer] : stream->Buffers)
    if (!buffer.Recorded.Appends.empty()) finished.Buffers.push_back(std::move(buffer.Recorded));
  return finished;
}

void TStreamRecorder::Discard(TStream& stream) {
  std::error_code error;
  fs::remove_all(stream.Folder, error);
  FHeldBytes -= stream.Bytes;
  stream.Bytes = 0;
}

std::vector<TFinishedStream> TStreamRecorder::LeavePage() {
  std::vector<TFinishedStream> finished = TakeEnded();
  for (auto& [key, stream] : FStreams) DropOpenAppends(*stream);
  for (auto& [key, stream] : FStreams) finished.push_back(Hand(std::move(stream)));
  FStreams.clear();
  FTokens.clear();
  FTokensOfPage = 0;
  FStreamsOfPage = 0;
  FPageBytes = 0;
  ++FPage;
  return finished;
}

std::vector<TFinishedStream> TStreamRecorder::TakeEnded() {
  std::vector<TFinishedStream> ended = std::move(FEnded);
  FEnded.clear();
  return ended;
}

void TStreamRecorder::Released(uint64_t bytes) { FHeldBytes -= std::min(bytes, FHeldBytes); }

bool TStreamRecorder::PageHasStreams() const {
  if (!FEnded.empty()) return true;
  for (const auto& [key, stream] : FStreams)
    if (stream->Bytes > 0) return true;
  return false;
}

}  // namespace tavikon
