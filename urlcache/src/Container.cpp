#include "Container.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include "CacheFolder.h"
#include "CodePage.h"
#include "IndexFile.h"
#include "LastError.h"
#include "Layout.h"
#include "wininet.h"

namespace tavikon::urlcache {

namespace {

// Internet Explorer starts a container with four cache folders.
constexpr uint32_t InitialFolders = 4;
constexpr uint64_t SmallestNewLimit = 512ull << 20, LargestNewLimit = 4ull << 30;

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder as one absolute path without "." or ".." segments or doubled
// slashes, made so by its name alone (against the working folder when it is
// relative): a symbolic link in it stays as the user named it. The paths of
// the entries are built from this, and a browser that shows them as links
// drops such segments, so any other spelling would no longer match.
std::optional<std::string> FullNormalPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path full(path);
  if (full.is_relative()) full = std::filesystem::current_path(error) / full;
  if (error) return std::nullopt;
  return full.lexically_normal().string();
}

bool Exists(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0;
}

// What the program keeps (every page and video the user browsed) is the
// user's alone: the folders it makes are open to nobody else.
TErrorCode MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    if (mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return ErrorFromErrno(errno);
  }
  return ERROR_SUCCESS;
}

// Earlier builds made the default container and the folder around it 0755:
// closing them is enough to close everything below. Only a real folder of
// the user's own is changed, never what a link leads to.
void MakePrivate(const std::string& path) {
  struct stat info{};
  if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077))
    chmod(path.c_str(), 0700);
}

}  // namespace

std::string RandomName() {
  static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, 35);
  std::string name(FolderNameLength, 'A');
  for (char& c : name) c = Alphabet[pick(generator)];
  return name;
}

std::optional<std::string> MakeCacheFolder(const std::string& containerUtf8) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = RandomName();
    if (mkdir((containerUtf8 + "/" + name).c_str(), 0700) == 0) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<TContainer> LocateContainer() {
  TContainer container;
  if (const char* chosen = std::getenv("TAVIKON_URLCACHE"); chosen && *chosen) {
    container.PathUtf8 = chosen;
  } else {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : HomeFolder() + "/.cache";
    if (base == "/.cache") return std::nullopt;  // no home folder at all
    container.PathUtf8 = base + "/tavikon/Content.IE5";
    container.IsDefault = true;
  }
  auto full = FullNormalPath(container.PathUtf8);
  if (!full) return std::nullopt;
  container.PathUtf8 = WithoutTrailingSlashes(*full);
  return container;
}

uint64_t NewContainerLimit(const std::string& folderUtf8) {
  struct statvfs space{};
  if (statvfs(folderUtf8.c_str(), &space) != 0) return SmallestNewLimit;
  uint64_t free = uint64_t(space.f_bavail) * space.f_frsize;
  return std::clamp(free / 10, SmallestNewLimit, LargestNewLimit);
}

TErrorCode PrepareContainer(const TContainer& container, bool createIndex) {
  const std::string& path = container.PathUtf8;
  if (container.IsDefault) {
    MakePrivate(path.substr(0, path.rfind('/')));
    MakePrivate(path);
  }
  if (Exists(IndexPath(path))) return ERROR_SUCCESS;
  // A named folder that is not there yet is a new container, made as the
  // default one is; one that is there without an index may be anything of
  // the user's, and only a writer makes its index in it.
  if (container.IsDefault || !Exists(path)) {
    if (TErrorCode error = MakeFolders(path)) return error;
  } else if (!createIndex) {
    return ERROR_SUCCESS;  // the reader finds nothing
  }
  std::vector<std::string> folders;
  for (uint32_t i = 0; i < InitialFolders; ++i) {
    if (auto name = MakeCacheFolder(path)) folders.push_back(*name);
  }
  TErrorCode error = CreateIndexFile(path, TStore::NewImage(folders, NewContainerLimit(path)));
  if (error) {
    // Another process was quicker (or the index could not be written): its
    // index names its own folders, so ours go again.
    for (const auto& name : folders) rmdir((path + "/" + name).c_str());
  }
  return error == ERROR_FILE_EXISTS ? ERROR_SUCCESS : error;
}

std::string LocalFileNameUtf8(const TContainer& container, const TFileHeader& header,
                              const TUrlRecord& record) {
  std::string path = container.PathUtf8 + "/";
  if (record.Folder != NoFolder) path += header.Folders[record.Folder].Name + "/";
  return path + Gb18030ToUtf8(record.FileName);
}

int RemoveCachedFile(const TContainer& container, const TFileHeader& header, const TUrlRecord& record) {
  if (!record.HasFile || record.Folder == NoFolder) return 0;
  return RemoveFromCacheFolder(container.PathUtf8, header.Folders[record.Folder].Name, Gb18030ToUtf8(record.FileName));
}

std::string LocalFileNameGb18030(const TContainer& container, const TFileHeader& header,
                             const TUrlRecord& record) {
  std::string path = Utf8ToGb18030(container.PathUtf8) + "/";
  if (record.Folder != NoFolder) path += header.Folders[record.Folder].Name + "/";
  return path + record.FileName;
}

}  // namespace tavikon::urlcache
