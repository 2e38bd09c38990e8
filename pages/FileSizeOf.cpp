/*
 * Measures a file by opening it for reading and joining the two halves of its size. A missing file
 * yields 0, while one that cannot be opened ends in a TError built from the system's error code.
 */
#include "pages/FileSizeOf.h"

#include "platform/Error.h"
#include "platform/FileStatus.h"
#include "platform/Files.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

[[noreturn]] void ThrowOpenError(const std::string& path) {
  // Read first, before another call can replace the code.
  const uint32_t code = GetLastError();
  char text[1000];
  std::string reason = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, code, 0, text, sizeof text) > 0
                           ? Gb18030ToUtf8(text)
                           : "Error " + std::to_string(code) + ".";
  // The system's text ends with a line break; this one goes on one line.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  throw TError("Cannot open file \"" + Gb18030ToUtf8(path) + "\". " + reason);
}

}  // namespace

int64_t FileSizeOf(const std::string& path) {
  if (!FileExists(path)) return 0;
  const THandle file =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (file == INVALID_HANDLE_VALUE) ThrowOpenError(path);
  uint32_t high = 0;
  const uint32_t low = GetFileSize(file, &high);
  CloseHandle(file);
  // Widened before the shift, as a 32-bit value cannot be shifted by 32: high 1 and low 5 give
  // 4294967301.
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

}  // namespace tavikon
