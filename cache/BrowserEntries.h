#pragma once
// The media that the user's other browsers keep in their caches, as the scan
// lists them after the URL cache's own entries: read from the folders of
// BrowserCacheFolders, most recently used first, each under a link argument
// of its own. A link names an entry only through that argument, which the
// table hands out and looks up again: nothing a page says can point a
// command at another file. Bodies are copied out into a private folder
// only when an action needs a file; the browsers' files are read, and
// removed only by Remove.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "browsercache/BrowserCacheEntry.h"
#include "cache/BrowserCacheFolders.h"
#include "cache/IECache.h"

namespace tavikon {

using TBrowserFolderFinder = std::function<std::vector<TBrowserCacheFolder>()>;
using TBrowserFolderReader = std::function<std::vector<TBrowserCacheEntry>(const TBrowserCacheFolder&)>;
// CopyBrowserCacheBody's contract.
using TBrowserBodyCopier =
    std::function<bool(const TBrowserCacheEntry& entry, const std::string& destination, std::string* error)>;

// What one reading of the caches found: the folders, and their media
// entries (each with the index of its folder), most recently used first.
struct TBrowserCacheReading {
  std::vector<TBrowserCacheFolder> Folders;
  std::vector<std::pair<size_t, TBrowserCacheEntry>> Entries;
};

// One listed entry.
struct TListedBrowserEntry {
  TBrowserCacheEntry Entry;
  size_t Folder = 0;
  // What the list page shows and the type filter tests, as for a cached
  // file: the URL's last name with the extension of the entry's type when it
  // has none of its own (LocalFileName), the URL, the size of the playable
  // beginning and the time of last use.
  TEntryInfo Info;
  // The link argument (GB18030). Its file-name part is the shown name, so
  // the questions and notices that name an argument's file name show it.
  std::string Token;
  // Tells the entry from every other one this run has listed.
  uint64_t Serial = 0;
};

// The entries of one folder, by the reader of its kind.
std::vector<TBrowserCacheEntry> ReadBrowserCacheFolder(const TBrowserCacheFolder& folder);

// The name the list shows for a body fetched from `url` with `contentType`.
std::string BrowserEntryName(const std::string& url, const std::string& contentType);

// Whether an entry is media the list offers: audio, video or a Flash movie
// (by its type, or by its name when the server sent no usable type), with a
// body to play.
bool IsBrowserMedia(const TBrowserCacheEntry& entry);

class TBrowserEntries {
 public:
  // The folders of this run (BrowserCacheFolders) and the real readers.
  TBrowserEntries();
  TBrowserEntries(TBrowserFolderFinder finder, TBrowserFolderReader reader,
                  TBrowserBodyCopier copier = CopyBrowserCacheBody);
  ~TBrowserEntries();
  TBrowserEntries(const TBrowserEntries&) = delete;
  TBrowserEntries& operator=(const TBrowserEntries&) = delete;

  // Finds and reads the folders. Touches no member but the two functions,
  // so the scan runs it on a thread of its own beside the URL cache's walk.
  TBrowserCacheReading Read() const;
  // Makes a reading the listed entries. An entry keeps its argument from
  // scan to scan, so a link of an earlier page never names another entry.
  void Adopt(TBrowserCacheReading reading);

  const std::vector<TListedBrowserEntry>& Listed() const { return FListed; }
  // The listed entry a link argument names; nullptr for any other text.
  const TListedBrowserEntry* Find(std::string_view argument) const;
  const TBrowserCacheFolder& FolderOf(const TListedBrowserEntry& entry) const { return FFolders[entry.Folder]; }

  // The folder (UTF-8) that bodies are copied into; empty when there is
  // none. Asked for at the first copy.
  void SetCopyFolder(std::function<std::string()> copyFolder) { FCopyFolder = std::move(copyFolder); }
  // A file (GB18030 path) holding the entry's body: a copy in the copy
  // folder, named as the list names the entry, made at the first call and
  // kept while the entry stays the same. Throws TError when the body cannot
  // be copied out.
  std::string BodyFile(const TListedBrowserEntry& entry);
  // Removes the entry's files from the browser's cache, and its copy.
  void Remove(const TListedBrowserEntry& entry);

 private:
  // Removes the copy of the entry with this argument, if there is one.
  void DropCopy(const std::string& token);

  TBrowserFolderFinder FFinder;
  TBrowserFolderReader FReader;
  TBrowserBodyCopier FCopier;
  std::function<std::string()> FCopyFolder;
  // Tells this run's arguments from any text a cache could hold.
  std::string FTokenPrefix;
  // Serial numbers by the entry's first file, for the life of the program.
  std::map<std::string, uint64_t> FSerials;
  std::vector<TBrowserCacheFolder> FFolders;
  std::vector<TListedBrowserEntry> FListed;
  struct TBodyCopy {
    std::string Path;  // UTF-8
    uint64_t Size = 0;
    int64_t LastUsed = 0;
  };
  std::map<std::string, TBodyCopy> FCopies;  // by Token
};

}  // namespace tavikon
