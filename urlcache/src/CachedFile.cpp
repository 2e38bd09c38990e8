#include "CachedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <optional>
#include <vector>

#include "CacheFolder.h"
#include "CodePage.h"
#include "FileTime.h"
#include "LastError.h"
#include "Layout.h"
#include "wininet.h"

namespace tavikon::urlcache {

namespace {

// A folder takes this many files before a new one is made, as Internet
// Explorer adds folders while the cache fills (up to 32 folders, after
// which the least-filled one takes the next).
constexpr uint32_t FolderFileLimit = 1024;
// Names from a URL are cut to lengths a Windows path could hold.
constexpr size_t MaxBaseLength = 96;
constexpr size_t MaxExtensionLength = 16;
// "name[1]" to "name[255]" before falling back to a random name.
constexpr int MaxNameNumber = 255;

// One character of valid UTF-8 at text[at]: its length, or 0 for a byte
// that starts none (stray, overlong, surrogate, past U+10FFFF, cut off).
size_t Utf8Length(std::string_view text, size_t at, uint32_t& code) {
  unsigned char lead = static_cast<unsigned char>(text[at]);
  size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  code = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    unsigned char next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  static constexpr uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < Smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// UTF-8 text safe for a file name on Windows and here: characters Windows
// forbids in names (\ / : * ? " < > |), control characters, the
// replacement character (what could not be decoded) and bytes that are not
// UTF-8 become "_".
std::string SafeName(std::string_view text) {
  std::string safe;
  for (size_t at = 0; at < text.size();) {
    uint32_t code = 0;
    size_t length = Utf8Length(text, at, code);
    bool forbidden = length == 0 || code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0xFFFD ||
                     (code < 0x80 && std::string_view("\\/:*?\"<>|").find(char(code)) != std::string_view::npos);
    if (forbidden) safe += '_';
    else safe.append(text.substr(at, length));
    at += length ? length : 1;
  }
  return safe;
}

// The last path segment with its percent-escapes decoded. Escaped bytes
// are UTF-8, as browsers escape; bytes written as they are come in the
// code page of the URL. What decodes to no character becomes "_" (SafeName).
std::string DecodeSegment(std::string_view segment) {
  std::string text, raw, escaped;
  auto flush = [&] {
    if (!raw.empty()) text += Gb18030ToUtf8(raw);
    text += escaped;  // checked by SafeName
    raw.clear();
    escaped.clear();
  };
  for (size_t at = 0; at < segment.size(); ++at) {
    if (segment[at] == '%' && at + 2 < segment.size() && std::isxdigit(static_cast<unsigned char>(segment[at + 1])) &&
        std::isxdigit(static_cast<unsigned char>(segment[at + 2]))) {
      if (!raw.empty()) flush();
      escaped += char(std::stoi(std::string(segment.substr(at + 1, 2)), nullptr, 16));
      at += 2;
    } else {
      if (!escaped.empty()) flush();
      raw += segment[at];
    }
  }
  flush();
  return SafeName(text);
}

// Cuts UTF-8 text to at most max bytes, at a character boundary.
std::string CutAt(std::string text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

// The text as the index keeps it (the code page) and back: the name on disk
// must be what the index's name converts to.
std::optional<std::string> RoundTrip(const std::string& utf8) {
  std::string stored = Utf8ToGb18030(utf8);
  // A character the code page lacks comes back as "?", which no safe name holds.
  for (char& c : stored) if (c == '?') c = '_';
  std::string back = Gb18030ToUtf8(stored);
  if (Gb18030ToUtf8(Utf8ToGb18030(back)) != back) return std::nullopt;
  return back;
}

TErrorCode CopyContents(int from, int to, uint64_t& copied) {
  copied = 0;
  // The kernel copies without passing the bytes through here (and shares
  // them on file systems that can): a video of a gigabyte is copied while
  // the index is locked. Where it cannot, the loop below does it.
  for (;;) {
    ssize_t got = copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
    if (got < 0 && errno == EINTR) continue;
    // Files of /proc and the like say they are empty here: read them below.
    if (copied == 0 && (got == 0 || (got < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                                  errno == EOPNOTSUPP))))
      break;
    if (got < 0) return ErrorFromErrno(errno);
    if (got == 0) return ERROR_SUCCESS;
    copied += uint64_t(got);
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ErrorFromErrno(errno);
    if (got == 0) return ERROR_SUCCESS;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, buffer.data() + done, size_t(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return ErrorFromErrno(errno);
      done += put;
    }
    copied += uint64_t(got);
  }
}

// A cache folder new files may go into: a real folder, or none yet (it is
// made). A symbolic link in its place takes nothing.
bool TakesFiles(const TContainer& container, const std::string& name) {
  struct stat info{};
  if (lstat((container.PathUtf8 + "/" + name).c_str(), &info) != 0) return errno == ENOENT;
  return S_ISDIR(info.st_mode);
}

}  // namespace

TNameParts CacheNameParts(std::string_view url, std::string_view extension) {
  std::string_view path = url;
  // The program keys a stream it recorded on a page by the page's address
  // and this mark (capture/RecordingEntry.h), followed by the name the file
  // is to have: no address a browser loads carries a fragment.
  constexpr std::string_view recordingMark = "#tavikon-recording/";
  if (size_t mark = url.find(recordingMark); mark != std::string_view::npos) {
    path = url.substr(mark + recordingMark.size() - 1);  // "/name"
  } else if (size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    size_t slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  size_t lastSlash = path.find_last_of('/');
  std::string name = DecodeSegment(path.substr(lastSlash == std::string_view::npos ? 0 : lastSlash + 1));
  TNameParts parts;
  size_t dot = name.find_last_of('.');
  parts.Base = name.substr(0, dot);
  if (dot != std::string::npos) parts.Extension = name.substr(dot + 1);
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (!extension.empty()) parts.Extension = SafeName(Gb18030ToUtf8(extension));
  // Windows drops dots and spaces at the end of a name.
  while (!parts.Extension.empty() && (parts.Extension.back() == '.' || parts.Extension.back() == ' '))
    parts.Extension.pop_back();
  parts.Base = CutAt(parts.Base, MaxBaseLength);
  parts.Extension = CutAt(parts.Extension, MaxExtensionLength);
  auto base = RoundTrip(parts.Base), suffix = RoundTrip(parts.Extension);
  if (!base || !suffix) return TNameParts{};  // a random name then
  return TNameParts{*base, *suffix};
}

std::optional<std::string> PickCacheFolder(const TFileHeader& header, const TContainer& container) {
  const auto& folders = header.Folders;
  std::optional<size_t> best;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (folders[i].Usable && TakesFiles(container, folders[i].Name) &&
        (!best || folders[i].FileCount < folders[*best].FileCount))
      best = i;
  }
  if ((!best || folders[*best].FileCount >= FolderFileLimit) && header.FolderCount < MaxFolders) {
    if (auto name = MakeCacheFolder(container.PathUtf8)) return name;
  }
  if (!best) return std::nullopt;
  return folders[*best].Name;
}

std::optional<uint8_t> FolderIndex(TStore& store, const std::string& name) {
  const auto& folders = store.Header()->Folders;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (folders[i].Usable && folders[i].Name == name) return uint8_t(i);
  }
  return store.AddFolder(name);
}

TErrorCode CopyIntoCache(TStore& store, const TContainer& container, const std::string& sourceUtf8,
                         std::string_view url, std::string_view extension, TCachedFile& copy) {
  auto folder = PickCacheFolder(*store.Header(), container);
  if (!folder) return ERROR_PATH_NOT_FOUND;
  if (TErrorCode error = CopyIntoFolder(container, *folder, sourceUtf8, url, extension, copy)) return error;
  if (!FolderIndex(store, *folder)) {
    DiscardCopy(container, copy);
    return ERROR_PATH_NOT_FOUND;
  }
  return ERROR_SUCCESS;
}

void DiscardCopy(const TContainer& container, const TCachedFile& copy) {
  RemoveFromCacheFolder(container.PathUtf8, copy.FolderName, copy.PathUtf8.substr(copy.PathUtf8.rfind('/') + 1));
}

TErrorCode CopyIntoFolder(const TContainer& container, const std::string& folderName, const std::string& sourceUtf8,
                          std::string_view url, std::string_view extension, TCachedFile& copy) {
  int source = open(sourceUtf8.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return ErrorFromErrno(errno);
  struct stat info{};
  if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(source);
    return ERROR_ACCESS_DENIED;
  }
  std::string folderPath = container.PathUtf8 + "/" + folderName;
  if (mkdir(folderPath.c_str(), 0700) != 0 && errno != EEXIST) {
    close(source);
    return ErrorFromErrno(errno);
  }
  TCacheFolder folder(container.PathUtf8, folderName);
  if (!folder.IsOpen()) {
    close(source);
    return ErrorFromErrno(folder.Error());
  }
  TNameParts parts = CacheNameParts(url, extension);
  std::string suffix = parts.Extension.empty() ? "" : "." + parts.Extension;
  int target = -1;
  // Numbered names first, as Internet Explorer names them; a URL without a
  // usable name, or one whose numbers are all taken, gets a random one.
  for (int attempt = 1; attempt <= MaxNameNumber + 100 && target < 0; ++attempt) {
    bool numbered = !parts.Base.empty() && attempt <= MaxNameNumber;
    std::string name = (numbered ? parts.Base : RandomName()) + "[" + std::to_string(numbered ? attempt : 1) + "]" + suffix;
    copy.FileName = Utf8ToGb18030(name);
    copy.PathUtf8 = folderPath + "/" + name;
    target = openat(folder.Handle(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target < 0 && errno != EEXIST) break;
  }
  if (target < 0) {
    TErrorCode error = ErrorFromErrno(errno);
    close(source);
    return error;
  }
  TErrorCode error = CopyContents(source, target, copy.Size);
  struct stat written{};
  if (!error && fstat(target, &written) != 0) error = ErrorFromErrno(errno);
  close(source);
  if (close(target) != 0 && !error) error = ErrorFromErrno(errno);
  copy.FolderName = folderName;
  if (error) {
    DiscardCopy(container, copy);
    return error;
  }
  copy.WriteTime = FileTimeFromUnix(written.st_mtim.tv_sec, written.st_mtim.tv_nsec);
  return ERROR_SUCCESS;
}

}  // namespace tavikon::urlcache
