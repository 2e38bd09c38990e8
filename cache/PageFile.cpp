#include "cache/PageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Error.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

[[noreturn]] void ThrowFileError(const char* action, const std::string& pathUtf8, int error) {
  throw TError(std::string("Cannot ") + action + " file \"" + pathUtf8 + "\". " + strerror(error));
}

// Writes all of text, going on after short writes and interruptions.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace

std::string JoinPageLines(const TStringList& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

TStringList SplitPageText(std::string_view text) {
  TStringList lines;
  lines.reserve(std::count(text.begin(), text.end(), '\n') + 1);
  // The next CR and the next LF are looked for apart, each with a fast
  // search, since pages run to megabytes.
  size_t nextCr = text.find('\r');
  size_t nextLf = text.find('\n');
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(nextCr, nextLf);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + (end == nextCr && nextLf == end + 1 ? 2 : 1);
    if (nextCr < start) nextCr = text.find('\r', start);
    if (nextLf < start) nextLf = text.find('\n', start);
  }
  return lines;
}

void WritePageFile(const std::string& pathGb18030, std::string_view text) {
  const std::string path = Gb18030ToUtf8(pathGb18030);
  // The temporary file is named after this process, so two running copies of
  // the program never write into each other's.
  const std::string temporaryPath = path + "." + std::to_string(getpid()) + ".tmp";
  const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) ThrowFileError("create", path, errno);
  bool written = WriteAll(fd, text);
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(temporaryPath.c_str(), path.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (written) return;
  unlink(temporaryPath.c_str());
  ThrowFileError("write", path, error);
}

}  // namespace tavikon
