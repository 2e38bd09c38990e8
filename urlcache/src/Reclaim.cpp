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
#include "Layout.h"
#include "wininet.h"

namespace tavikon::urlcache {

namespace {

// The files entries name, by cache folder name.
using TNames = std::unordered_map<std::string, std::unordered_set<std::string>>;

void Name(TNames& names, const std::vector<TFolder>& folders, const TUrlRecord& record) {
  if (record.HasFile && record.Folder != NoFolder && record.Folder < folders.size())
    names[folders[record.Folder].Name].insert(Gb18030ToUtf8(record.FileName));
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

void ReclaimLeftovers(TStore& store, const TContainer& container, std::chrono::steady_clock::time_point deadline) {
  auto entries = store.Entries();
  std::vector<TUrlRecord> unreached = store.ReclaimUnreachedBlocks(entries);
  uint64_t cacheUsage = 0, exemptUsage = 0;
  const auto& folders = store.Header()->Folders;
  TNames names;
  for (const auto& entry : entries) {
    (entry.Record.EntryType & STICKY_CACHE_ENTRY ? exemptUsage : cacheUsage) += entry.Record.Size;
    Name(names, folders, entry.Record);
  }
  store.SetUsage(cacheUsage, exemptUsage);
  for (const auto& record : unreached) Name(names, folders, record);
  std::unordered_set<std::string> swept;
  for (const TFolder& folder : folders) {
    if (!folder.Usable || !swept.insert(folder.Name).second) continue;
    if (!RemoveStrayFiles(container, folder.Name, names[folder.Name], deadline)) return;
  }
}

}  // namespace tavikon::urlcache
