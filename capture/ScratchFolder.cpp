#include "capture/ScratchFolder.h"

#include <signal.h>
#include <unistd.h>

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

}  // namespace

TScratchFolder::TScratchFolder(const std::string& parentUtf8) {
  std::error_code error;
  fs::create_directories(parentUtf8, error);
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

}  // namespace tavikon
