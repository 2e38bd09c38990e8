#include "Reclaim.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CacheFolder.h"
#include "CodePage.h"
#include "UrlRecord.h"

namespace tavikon::urlcache {

namespace {

// The files the records name, by cache folder name. The names are views
// into the mapped index, or into Converted for the few that are not ASCII,
// so a full index costs no copy of its 30,000 names.
struct TNames {
  std::unordered_map<std::string, std::unordered_set<std::string_view>> ByFolder;
  std::deque<std::string> Converted;
};

// Empty when the deadline came first.
std::optional<TNames> NamedFiles(const TStore& store, const TIndex& index, std::vector<uint32_t> records,
                                 std::chrono::steady_clock::time_point deadline) {
  TNames names;
  const auto& folders = store.Header()->Folders;
  std::vector<uint32_t> targets = store.SlotTargets();
  records.insert(records.end(), targets.begin(), targets.end());
  for (size_t i = 0; i < records.size(); ++i) {
    if (i % 1024 == 0 && std::chrono::steady_clock::now() > deadline) return std::nullopt;
    auto ref = ReadFileRef(index.View(), records[i]);
    if (!ref || ref->Folder >= folders.size()) continue;
    std::string_view name = ref->Name;
    if (!IsAscii(name)) name = names.Converted.emplace_back(Gb18030ToUtf8(name));
    names.ByFolder[folders[ref->Folder].Name].insert(name);
  }
  return names;
}

// Removes the files of one cache folder that no entry names and that are
// older than StrayFileAge. False when the deadline came first.
bool RemoveStrayFiles(const TContainer& container, const std::string& folderName,
                      const std::unordered_set<std::string_view>& named,
                      std::chrono::steady_clock::time_point deadline) {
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
    std::string_view name = item->d_name;
    // desktop.ini is the Windows shell's, in a container copied from Windows.
    if (name == "." || name == ".." || name == "desktop.ini" || named.count(name)) continue;
    struct stat info{};
    if (fstatat(folder.Handle(), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(info.st_mode) && info.st_mtime < oldest) unlinkat(folder.Handle(), item->d_name, 0);
  }
  closedir(dir);
  return inTime;
}

}  // namespace

void ReclaimLeftovers(TStore& store, TIndex& index, const TContainer& container,
                      std::chrono::steady_clock::time_point deadline) {
  std::vector<uint32_t> unreached = store.ReclaimUnreachedBlocks();
  auto names = NamedFiles(store, index, std::move(unreached), deadline);
  if (!names) return;
  // Each process starts at a folder of its own, so that over a few the
  // budget reaches every folder of a full container.
  const auto& folders = store.Header()->Folders;
  size_t first = folders.empty() ? 0 : std::random_device{}() % folders.size();
  std::unordered_set<std::string> swept;
  for (size_t i = 0; i < folders.size(); ++i) {
    const TFolder& folder = folders[(first + i) % folders.size()];
    if (!folder.Usable || !swept.insert(folder.Name).second) continue;
    if (!RemoveStrayFiles(container, folder.Name, names->ByFolder[folder.Name], deadline)) return;
  }
}

}  // namespace tavikon::urlcache
