#include "capture/ScratchFolder.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tavikon {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "capture-";

// The folders of runs whose process is gone.
void RemoveAbandoned(const fs::path& parent) {
  std::error_code error;
  for (const fs::directory_entry& item : fs::directory_iterator(parent, error)) {
    std::string name = item.path().filename().string();
    if (!name.starts_with(kPrefix) || !item.is_directory(error) || item.is_symlink(error)) continue;
    long pid = std::strtol(name.c_str() + kPrefix.size(), nullptr, 10);
    if (pid <= 0 || pid == getpid()) continue;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) fs::remove_all(item.path(), error);
  }
}

// The parent and the folders above it that are missing, made for the user
// alone: what is on its way into the cache is the user's browsing. A parent
// an earlier run made 0755 is closed too (a real folder of the user's own,
// never what a link leads to).
void MakePrivateFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0700);
  }
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077))
    chmod(path.c_str(), 0700);
}

}  // namespace

TScratchFolder::TScratchFolder(const std::string& parentUtf8) {
  MakePrivateFolders(parentUtf8);
  RemoveAbandoned(parentUtf8);
  std::string pattern = parentUtf8 + "/" + std::string(kPrefix) + std::to_string(getpid()) + "-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) FPath = pattern;
}

TScratchFolder::~TScratchFolder() {
  std::error_code error;
  if (Valid()) fs::remove_all(FPath, error);
}

std::string TScratchFolder::NewFilePath(const char* prefix) {
  return FPath + "/" + prefix + "-" + std::to_string(FNext++);
}

std::optional<uint64_t> TScratchFolder::SpareBytes() const {
  struct statvfs info {};
  if (!Valid() || statvfs(FPath.c_str(), &info) != 0) return std::nullopt;
  const uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  const uint64_t spare =
      SpareDiskBytes(static_cast<uint64_t>(info.f_bavail) * unit, static_cast<uint64_t>(info.f_blocks) * unit);
  const std::optional<uint64_t> test = TestSpareBytes();
  return test ? std::min(*test, spare) : spare;
}

std::optional<uint64_t> TestSpareBytes() {
  static const std::optional<uint64_t> bytes = []() -> std::optional<uint64_t> {
    const char* text = std::getenv("TAVIKON_TEST_SPARE_BYTES");
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || *text == '-') return std::nullopt;
    return value;
  }();
  return bytes;
}

uint64_t SpareDiskBytes(uint64_t freeBytes, uint64_t totalBytes) {
  const uint64_t reserve = std::max<uint64_t>(uint64_t{2} << 30, totalBytes / 20);
  return freeBytes > reserve ? freeBytes - reserve : 0;
}

}  // namespace tavikon
