// Copying a body out of a browser's cache. The entry is read again from the
// same open files the bytes come from and must still be what was listed;
// the files must not change while the bytes are copied. Anything else leaves
// no file behind.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "browsercache/BrowserCacheEntry.h"
#include "browsercache/ChromiumSimpleCache.h"
#include "browsercache/FirefoxCache2.h"

namespace tavikon {

namespace {

using browsercache::TBodyPiece;
using browsercache::TReadOnlyFile;

constexpr size_t kBufferSize = 1 << 20;

// Always returns false, so a caller can set the reason and give up in one statement; a null
// `error` drops the text.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t length = std::strlen(suffix);
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// LastUsed and Files stay out of the comparison: ReadChromiumEntry leaves both for its caller to
// fill, so comparing them would refuse entries that have not changed.
bool SameAsListed(const TBrowserCacheEntry& now, const TBrowserCacheEntry& listed) {
  return now.Url == listed.Url && now.Status == listed.Status && now.ContentType == listed.ContentType &&
         now.BodySize == listed.BodySize && now.Whole == listed.Whole;
}

// The open files of the entry and where its body lies in them.
struct TSource {
  // Slot 0 takes `_0` or the single Firefox file, slot 1 takes `_s`. BodyFile points into this
  // array, so a TSource must stay where it was opened.
  TReadOnlyFile Files[2];
  const TReadOnlyFile* BodyFile = nullptr;
  std::vector<TBodyPiece> Pieces;
};

bool OpenChromium(const TBrowserCacheEntry& entry, TSource& source, std::string* error) {
  const TReadOnlyFile* sparse = nullptr;
  bool haveStreams = false;
  // A `_1` file matches neither suffix and is passed over, since no body bytes are read from it.
  for (const std::string& path : entry.Files) {
    if (EndsWith(path, "_0")) {
      if (!source.Files[0].Open(path)) return Fail(error, "cannot open " + path + ": " + std::strerror(errno));
      haveStreams = true;
    } else if (EndsWith(path, "_s")) {
      if (!source.Files[1].Open(path)) return Fail(error, "cannot open " + path + ": " + std::strerror(errno));
      sparse = &source.Files[1];
    }
  }
  if (!haveStreams) return Fail(error, "the entry of " + entry.Url + " has no stream file");
  const auto now = browsercache::ReadChromiumEntry(source.Files[0], sparse);
  if (!now || !SameAsListed(now->Entry, entry)) return Fail(error, "the entry of " + entry.Url + " changed since it was listed");
  // Having a `_s` file does not make the entry sparse: when `_0` holds body bytes, the pieces lie
  // there and `_s` is ignored.
  source.BodyFile = now->Sparse ? sparse : &source.Files[0];
  source.Pieces = now->Pieces;
  return true;
}

bool OpenFirefox(const TBrowserCacheEntry& entry, TSource& source, std::string* error) {
  if (entry.Files.empty()) return Fail(error, "the entry of " + entry.Url + " has no file");
  const std::string& path = entry.Files.front();
  if (!source.Files[0].Open(path)) return Fail(error, "cannot open " + path + ": " + std::strerror(errno));
  const auto now = browsercache::ReadFirefoxEntry(source.Files[0]);
  if (!now || !SameAsListed(*now, entry)) return Fail(error, "the entry of " + entry.Url + " changed since it was listed");
  source.BodyFile = &source.Files[0];
  // The body starts at offset 0 of the file and comes without a crc. An empty body adds no piece,
  // and the copy is then an empty file.
  if (now->BodySize > 0) source.Pieces.push_back({0, now->BodySize, std::nullopt});
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves on by what was taken. An
    // interrupted call is repeated; a result of 0 counts as failure, or the loop might never end.
    const ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CopyPieces(const TSource& source, int out, const TBrowserCacheEntry& entry, const std::string& destination,
                std::string* error) {
  std::string buffer(kBufferSize, '\0');
  for (const TBodyPiece& piece : source.Pieces) {
    uint32_t crc = 0;
    // A piece of 2.5 MiB goes through the buffer as 1 MiB, 1 MiB and 0.5 MiB.
    for (uint64_t done = 0; done < piece.Length;) {
      const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kBufferSize, piece.Length - done));
      if (!source.BodyFile->ReadAt(piece.FileOffset + done, chunk, buffer.data()))
        return Fail(error, "the entry of " + entry.Url + " changed since it was listed");
      // Chromium keeps zlib's crc32 of the bytes.
      if (piece.Crc) crc = static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.data()), chunk));
      if (!WriteAll(out, buffer.data(), chunk))
        return Fail(error, "cannot write " + destination + ": " + std::strerror(errno));
      done += chunk;
    }
    // The crc covers the whole piece, so it can be judged only once the bytes are written; the
    // caller removes the file on failure.
    if (piece.Crc && crc != *piece.Crc) return Fail(error, "the body of " + entry.Url + " is damaged in the cache");
  }
  return true;
}

}  // namespace

bool CopyBrowserCacheBody(const TBrowserCacheEntry& entry, const std::string& destination, std::string* error) {
  TSource source;
  const bool opened = entry.Kind == EBrowserKind::Chromium ? OpenChromium(entry, source, error)
                                                           : OpenFirefox(entry, source, error);
  if (!opened) return false;
  struct stat before[2] {};
  // Taken before the first body byte is read, to be compared once the last is written.
  for (int i = 0; i < 2; ++i)
    if (source.Files[i].IsOpen()) source.Files[i].Stat(before[i]);

  // O_EXCL refuses an existing path, and that failure returns before the unlink below, so a file
  // that was already there is kept.
  const int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) return Fail(error, "cannot create " + destination + ": " + std::strerror(errno));
  bool copied = CopyPieces(source, out, entry, destination, error);
  // Skipped after a failed copy, which keeps the first reason in `error`.
  for (int i = 0; copied && i < 2; ++i) {
    struct stat after {};
    if (source.Files[i].IsOpen() && (!source.Files[i].Stat(after) || !browsercache::SameFileState(before[i], after)))
      copied = Fail(error, "the entry of " + entry.Url + " changed while it was copied");
  }
  // close runs whether or not the copy worked, and may be the first call to report a failed write.
  if (close(out) != 0 && copied) copied = Fail(error, "cannot write " + destination + ": " + std::strerror(errno));
  if (!copied) unlink(destination.c_str());
  return copied;
}

}  // namespace tavikon
