/*
 * Chooses the per-user data folder from the environment or the password database, and creates a
 * folder and restricts it to its owner, reporting failure as text instead of throwing.
 */
#include "platform/BrowserData.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tavikon {
namespace {

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  // Reached when HOME is unset or relative; a relative path would depend on the working directory.
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
    return entry->pw_dir;
  return "";
}

}  // namespace

std::string BrowserDataFolderUtf8() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/tavikon";
  std::string home = HomeFolder();
  return home.empty() ? "" : home + "/.local/share/tavikon";
}

std::string MakePrivateFolder(const std::string& pathUtf8) {
  if (pathUtf8.empty()) return "no folder";
  // Parents as a user's folders usually are; the folder itself private.
  for (size_t slash = pathUtf8.find('/', 1); slash != std::string::npos; slash = pathUtf8.find('/', slash + 1)) {
    // The search begins at 1 to skip the root slash: "/a/b/c" makes "/a", then "/a/b".
    std::string parent = pathUtf8.substr(0, slash);
    if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
      return "cannot make " + parent + ": " + std::strerror(errno);
  }
  if (mkdir(pathUtf8.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot make " + pathUtf8 + ": " + std::strerror(errno);
  // EEXIST also comes back for a plain file or another user's folder, so what stands at the path
  // is examined before it is accepted.
  struct stat status {};
  if (stat(pathUtf8.c_str(), &status) != 0) return "cannot read " + pathUtf8 + ": " + std::strerror(errno);
  if (!S_ISDIR(status.st_mode)) return pathUtf8 + " is no folder";
  if (status.st_uid != getuid()) return pathUtf8 + " belongs to another user";
  // mkdir leaves the mode of an existing folder alone, so a wider one is tightened here.
  if ((status.st_mode & 07777) != 0700 && chmod(pathUtf8.c_str(), 0700) != 0)
    return "cannot make " + pathUtf8 + " private: " + std::strerror(errno);
  return "";
}

}  // namespace tavikon
