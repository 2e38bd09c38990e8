#include "CachedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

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

void ReplaceUnsafe(std::string& text) {
  for (char& c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    // Only plain ASCII stays, so the name is the same in GBK and UTF-8.
    if (u < 0x20 || u >= 0x7F || std::string_view("<>:\"|?*\\/").find(c) != std::string_view::npos) c = '_';
  }
}

TErrorCode CopyContents(int from, int to, uint64_t& copied) {
  std::vector<char> buffer(1 << 16);
  copied = 0;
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

// Picks the cache folder for a new file, adding one when every folder is
// full (or there is none yet).
std::optional<uint8_t> ChooseFolder(TStore& store, const TContainer& container) {
  const auto& folders = store.Header()->Folders;
  std::optional<uint8_t> best;
  for (size_t i = 0; i < folders.size(); ++i) {
    if (folders[i].Usable && (!best || folders[i].FileCount < folders[*best].FileCount)) best = uint8_t(i);
  }
  if ((!best || folders[*best].FileCount >= FolderFileLimit) && store.Header()->FolderCount < MaxFolders) {
    if (auto name = MakeCacheFolder(container.PathUtf8)) {
      if (auto added = store.AddFolder(*name)) return added;
    }
  }
  return best;
}

}  // namespace

TNameParts CacheNameParts(std::string_view url, std::string_view extension) {
  std::string_view path = url;
  if (size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    size_t slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  path = path.substr(0, path.find_first_of("?#"));
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string_view segment = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  TNameParts parts;
  size_t dot = segment.find_last_of('.');
  parts.Base = std::string(segment.substr(0, dot));
  if (dot != std::string_view::npos) parts.Extension = std::string(segment.substr(dot + 1));
  while (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  if (!extension.empty()) parts.Extension = std::string(extension);
  if (parts.Base.size() > MaxBaseLength) parts.Base.resize(MaxBaseLength);
  if (parts.Extension.size() > MaxExtensionLength) parts.Extension.resize(MaxExtensionLength);
  ReplaceUnsafe(parts.Base);
  ReplaceUnsafe(parts.Extension);
  return parts;
}

TErrorCode CopyIntoCache(TStore& store, const TContainer& container, const std::string& sourceUtf8,
                         std::string_view url, std::string_view extension, TCachedFile& copy) {
  int source = open(sourceUtf8.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return ErrorFromErrno(errno);
  struct stat info{};
  if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(source);
    return ERROR_ACCESS_DENIED;
  }
  auto folder = ChooseFolder(store, container);
  if (!folder) {
    close(source);
    return ERROR_PATH_NOT_FOUND;
  }
  const std::string& folderName = store.Header()->Folders[*folder].Name;
  std::string folderPath = container.PathUtf8 + "/" + folderName;
  if (mkdir(folderPath.c_str(), 0755) != 0 && errno != EEXIST) {
    close(source);
    return ErrorFromErrno(errno);
  }
  TNameParts parts = CacheNameParts(url, extension);
  std::string suffix = parts.Extension.empty() ? "" : "." + parts.Extension;
  int target = -1;
  // Numbered names first, as Internet Explorer names them; a URL without a
  // usable name, or one whose numbers are all taken, gets a random one.
  for (int attempt = 1; attempt <= MaxNameNumber + 100 && target < 0; ++attempt) {
    bool numbered = !parts.Base.empty() && attempt <= MaxNameNumber;
    copy.FileName = (numbered ? parts.Base : RandomName()) + "[" + std::to_string(numbered ? attempt : 1) + "]" + suffix;
    copy.PathUtf8 = folderPath + "/" + copy.FileName;
    target = open(copy.PathUtf8.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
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
  if (error) {
    unlink(copy.PathUtf8.c_str());
    return error;
  }
  copy.Folder = *folder;
  copy.WriteTime = FileTimeFromUnix(written.st_mtim.tv_sec, written.st_mtim.tv_nsec);
  return ERROR_SUCCESS;
}

}  // namespace tavikon::urlcache
