#include "Reclaim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CacheFolder.h"
#include "CodePage.h"
#include "UrlRecord.h"

namespace tavikon::urlcache {

namespace {

// The files the records name, by cache folder name.
using TNames = std::unordered_map<std::string, std::unordered_set<std::string>>;

TNames NamedFiles(const TStore& store, const TIndex& index, std::vector<uint32_t> records) {
  TNames names;
  const auto& folders = store.Header()->Folders;
  std::vector<uint32_t> targets = store.SlotTargets();
  records.insert(records.end(), targets.begin(), targets.end());
  for (uint32_t offset : records) {
    auto ref = ReadFileRef(index.View(), offset);
    if (ref && ref->Folder < folders.size()) names[folders[ref->Folder].Name].insert(Gb18030ToUtf8(ref->Name));
  }
  return names;
}

// Removes the files of one cache folder that no entry names and that are
// older than StrayFileAge. False when the deadline came first.
bool RemoveStrayFiles(const TContainer& container, const std::string& folderName,
                      const std::unordered_set<std::string>& named, std::chrono::steady_clock::time_point deadline) {
  TCacheFolder folder(container.PathUtf8, folderName);
  if (!folder.IsOpen()) return true;
  int listing = dup(folder.Handle());
  DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!dir) {
    if (listing >= 0) close(listing);
    return true;
  }
  time_t oldest = time(nullptr) - StrayFileAge.count();
  bool inTime = true;
  for (int seen = 0; dirent* item = readdir(dir); ++seen) {
    if (seen % 64 == 0 && std::chrono::steady_clock::now() > deadline) {
      inTime = false;
      break;
    }
    std::string name = item->d_name;
    // desktop.ini is the Windows shell's, in a container copied from Windows.
    if (name == "." || name == ".." || name == "desktop.ini" || named.count(name)) continue;
    struct stat info{};
    if (fstatat(folder.Handle(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_mtime < oldest) unlinkat(folder.Handle(), name.c_str(), 0);
  }
  closedir(dir);
  return inTime;
}

}  // namespace

void ReclaimLeftovers(TStore& store, TIndex& index, const TContainer& container,
                      std::chrono::steady_clock::time_point deadline) {
  std::vector<uint32_t> unreached = store.ReclaimUnreachedBlocks();
  if (std::chrono::steady_clock::now() > deadline) return;
  TNames names = NamedFiles(store, index, std::move(unreached));
  std::unordered_set<std::string> swept;
  for (const TFolder& folder : store.Header()->Folders) {
    if (!folder.Usable || !swept.insert(folder.Name).second) continue;
    if (!RemoveStrayFiles(container, folder.Name, names[folder.Name], deadline)) return;
  }
}

}  // namespace tavikon::urlcache
