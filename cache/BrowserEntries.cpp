/*
 * Finds the media in the browsers' caches, lists it under tokens and hands out bodies as files.
 * Read gathers and sorts the entries without changing the object; Adopt then makes that reading
 * the current list, which Find searches by token. BodyFile copies a listed body to a folder of its
 * own and reuses the copy while the entry stays the same. Listed names, URLs and returned paths
 * are GB18030, while work on the file system uses UTF-8.
 */
#include "cache/BrowserEntries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "cache/DateTime.h"
#include "cache/PathParts.h"
#include "platform/Error.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

struct TMediaType {
  std::string_view ContentType;
  std::string_view Extension;
};

// The extension a body of each media type is saved with.
constexpr TMediaType kMediaTypes[] = {
    {"video/x-flv", ".flv"},      {"video/flv", ".flv"},
    {"video/mp4", ".mp4"},        {"audio/mp4", ".m4a"},
    {"audio/mpeg", ".mp3"},       {"audio/mp3", ".mp3"},
    {"video/webm", ".webm"},      {"audio/webm", ".webm"},
    {"video/ogg", ".ogv"},        {"audio/ogg", ".ogg"},
    {"audio/x-ms-wma", ".wma"},   {"video/x-ms-wmv", ".wmv"},
    {"video/quicktime", ".mov"},  {"video/x-matroska", ".mkv"},
    {"video/mp2t", ".ts"},        {"audio/aac", ".aac"},
    {"audio/wav", ".wav"},        {"audio/flac", ".flac"},
    {"application/x-shockwave-flash", ".swf"},
};

// Names that are media whatever the server called them.
constexpr std::string_view kMediaExtensions[] = {".flv", ".mp4", ".m4v", ".m4a", ".mp3", ".webm", ".ogv", ".ogg",
                                                 ".oga", ".opus", ".wma", ".wmv", ".mov", ".mkv", ".ts", ".aac",
                                                 ".wav", ".flac", ".swf", ".f4v"};

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 names stay intact.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

bool IsMediaExtension(std::string_view name) {
  const std::string extension = LowerAscii(ExtensionPart(name));
  return std::find(std::begin(kMediaExtensions), std::end(kMediaExtensions), extension) != std::end(kMediaExtensions);
}

// Compares exactly, so the type must come in lower case and without parameters. An unknown type
// gives an empty view.
std::string_view TypeExtension(std::string_view contentType) {
  for (const TMediaType& type : kMediaTypes)
    if (type.ContentType == contentType) return type.Extension;
  return {};
}

// The last name of the URL's path, without query or fragment.
std::string UrlLastName(const std::string& url) {
  std::string_view rest = url;
  const size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("?#"));
  const size_t slash = rest.rfind('/');
  if (slash == std::string_view::npos) return {};
  return std::string(rest.substr(slash + 1));
}

// Unix seconds as the cache's local date-time; 0 for a time that is missing.
double UnixToDateTime(int64_t seconds) {
  constexpr int64_t kUnixEpochAsFileTimeSeconds = 11644473600;
  if (seconds <= 0) return 0;
  // File times count 100 ns steps from 1601, so 784111777 becomes 12428585377 seconds, times ten
  // million.
  return FileTimeToDateTime(static_cast<uint64_t>(seconds + kUnixEpochAsFileTimeSeconds) * 10000000u);
}

std::string RandomHex() {
  std::random_device device;
  // Sixteen hex digits and the closing NUL.
  char text[17];
  std::snprintf(text, sizeof(text), "%08x%08x", device(), device());
  return text;
}

// Uses lstat, so a symbolic link standing in the copy's place does not pass for the copy.
bool SameFile(const std::string& path, uint64_t size) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && static_cast<uint64_t>(status.st_size) == size;
}

// A name the copy may have as a file: at most 200 bytes, the end (with the
// extension) kept, never "." or "..".
std::string CopyFileName(const std::string& name) {
  constexpr size_t kMaxName = 200;
  std::string fileName = name.size() > kMaxName ? name.substr(name.size() - kMaxName) : name;
  // These names cannot be files in the copy's folder; they become "body", "body." and "body..".
  if (fileName.empty() || fileName == "." || fileName == "..") fileName = "body" + fileName;
  return fileName;
}

}  // namespace

std::vector<TBrowserCacheEntry> ReadBrowserCacheFolder(const TBrowserCacheFolder& folder) {
  return folder.Kind == EBrowserKind::Chromium ? ListChromiumCache(folder.Path) : ListFirefoxCache(folder.Path);
}

std::string BrowserEntryName(const std::string& url, const std::string& contentType) {
  std::string name = UrlLastName(url);
  if (name.empty()) name = "index";
  const std::string_view extension = TypeExtension(contentType);
  if (!extension.empty() && !IsMediaExtension(name)) name += extension;
  return name;
}

bool IsBrowserMedia(const TBrowserCacheEntry& entry) {
  if (entry.BodySize == 0 || (entry.Status != 200 && entry.Status != 206)) return false;
  const std::string& type = entry.ContentType;
  if (type.starts_with("video/") || type.starts_with("audio/") || !TypeExtension(type).empty()) return true;
  // The URL's extension counts only when the server gave no real type; a text/html answer for
  // "v.mp4" is not media.
  const bool untyped = type.empty() || type == "application/octet-stream";
  return untyped && IsMediaExtension(UrlLastName(entry.Url));
}

TBrowserEntries::TBrowserEntries() : TBrowserEntries([] { return BrowserCacheFolders(); }, ReadBrowserCacheFolder) {}

// The random prefix keeps tokens of another object or run from matching an entry here.
TBrowserEntries::TBrowserEntries(TBrowserFolderFinder finder, TBrowserFolderReader reader,
                                 TBrowserBodyCopier copier)
    : FFinder(std::move(finder)),
      FReader(std::move(reader)),
      FCopier(std::move(copier)),
      FTokenPrefix("browser-cache-" + RandomHex() + "/") {}

TBrowserEntries::~TBrowserEntries() {
  for (const auto& [token, copy] : FCopies) unlink(copy.Path.c_str());
}

TBrowserCacheReading TBrowserEntries::Read() const {
  TBrowserCacheReading reading;
  reading.Folders = FFinder();
  // Entries carry the folder's index, which holds only while Folders keeps its order.
  for (size_t folder = 0; folder < reading.Folders.size(); ++folder) {
    for (TBrowserCacheEntry& entry : FReader(reading.Folders[folder]))
      if (IsBrowserMedia(entry) && !entry.Files.empty()) reading.Entries.emplace_back(folder, std::move(entry));
  }
  // The most recently used first; among equals, by folder and URL, so two
  // scans of unchanged caches list the same page.
  std::stable_sort(reading.Entries.begin(), reading.Entries.end(), [](const auto& a, const auto& b) {
    if (a.second.LastUsed != b.second.LastUsed) return a.second.LastUsed > b.second.LastUsed;
    if (a.first != b.first) return a.first < b.first;
    return a.second.Url < b.second.Url;
  });
  return reading;
}

// Replaces the whole list, so pointers that Find gave out earlier are no longer valid. Copies and
// serials stay.
void TBrowserEntries::Adopt(TBrowserCacheReading reading) {
  FFolders = std::move(reading.Folders);
  FListed.clear();
  FListed.reserve(reading.Entries.size());
  for (auto& [folder, entry] : reading.Entries) {
    TListedBrowserEntry listed;
    const std::string name = Utf8ToGb18030(BrowserEntryName(entry.Url, entry.ContentType));
    listed.Info.LocalFileName = name;
    listed.Info.SourceUrlName = Utf8ToGb18030(entry.Url);
    listed.Info.Size = entry.BodySize;
    listed.Info.LastAccessTime = UnixToDateTime(entry.LastUsed);
    listed.Info.LastModifiedTime = UnixToDateTime(entry.LastModified);
    // The entry's first file identifies it across scans, which is why Read leaves out entries
    // without files. A known file keeps its number and a new one gets the next, so the token stays
    // the same while the name does.
    const auto [serial, added] = FSerials.try_emplace(entry.Files.front(), FSerials.size() + 1);
    listed.Serial = serial->second;
    listed.Token = FTokenPrefix + std::to_string(listed.Serial) + "/" + name;
    listed.Folder = folder;
    // Moved last, since the lines above still read the entry.
    listed.Entry = std::move(entry);
    FListed.push_back(std::move(listed));
  }
}

const TListedBrowserEntry* TBrowserEntries::Find(std::string_view argument) const {
  if (!argument.starts_with(FTokenPrefix)) return nullptr;
  for (const TListedBrowserEntry& listed : FListed)
    if (listed.Token == argument) return &listed;
  return nullptr;
}

std::string TBrowserEntries::BodyFile(const TListedBrowserEntry& entry) {
  auto copy = FCopies.find(entry.Token);
  if (copy != FCopies.end()) {
    // The copy serves again only if size and last use match the listing and the file still stands
    // at that size.
    if (copy->second.Size == entry.Entry.BodySize && copy->second.LastUsed == entry.Entry.LastUsed &&
        SameFile(copy->second.Path, entry.Entry.BodySize))
      return Utf8ToGb18030(copy->second.Path);
    // The browser changed the entry since: copy it anew.
    DropCopy(entry.Token);
  }
  const std::string folder = FCopyFolder ? FCopyFolder() : std::string();
  if (folder.empty()) throw TError("无法取出浏览器缓存中的文件：没有可用的临时文件夹。");
  // A folder of its own for each copy, so the copy carries the listed name.
  const std::string copyFolder = folder + "/" + std::to_string(entry.Serial);
  // The folder may remain from an earlier copy of this entry, so the result is not looked at.
  mkdir(copyFolder.c_str(), 0700);
  const std::string path = copyFolder + "/" + CopyFileName(Gb18030ToUtf8(entry.Info.LocalFileName));
  unlink(path.c_str());
  std::string error;
  if (!FCopier(entry.Entry, path, &error))
    throw TError("无法取出浏览器缓存中的文件：" + error);
  // Recorded only after the copier succeeds, so a failed copy is never reused.
  FCopies[entry.Token] = {path, entry.Entry.BodySize, entry.Entry.LastUsed};
  return Utf8ToGb18030(path);
}

// Does not check whether the browser runs; the caller must do that first. The entry stays in the
// list until the next Adopt.
void TBrowserEntries::Remove(const TListedBrowserEntry& entry) {
  for (const std::string& file : entry.Entry.Files) unlink(file.c_str());
  DropCopy(entry.Token);
}

void TBrowserEntries::DropCopy(const std::string& token) {
  auto copy = FCopies.find(token);
  if (copy == FCopies.end()) return;
  // The file goes first, because erasing the record frees the path.
  unlink(copy->second.Path.c_str());
  FCopies.erase(copy);
}

}  // namespace tavikon
