#include "platform/Files.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/Gb18030.h"

namespace tavikon {
namespace {

thread_local uint32_t gLastError = 0;

// Records errno as this thread's last error; returns `result` so a failing
// call can end with `return Fail(...)`.
template <typename T>
T Fail(int code, T result) {
  gLastError = static_cast<uint32_t>(code);
  return result;
}

int OpenFlags(uint32_t desiredAccess, uint32_t creationDisposition) {
  bool read = desiredAccess & GENERIC_READ;
  bool write = desiredAccess & GENERIC_WRITE;
  int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  // Truncation waits until the share lock is held: a file that someone else
  // holds must come out of a refused open unchanged.
  switch (creationDisposition) {
    case CREATE_NEW: return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
    case OPEN_ALWAYS: return flags | O_CREAT;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING: return flags;
    default: return -1;
  }
}

// Share mode 0 asks for the file alone: an exclusive lock. Any other share
// mode still keeps out a holder of share mode 0: a shared lock.
bool LockForShareMode(int fd, uint32_t shareMode) {
  int operation = (shareMode == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int r;
  do r = flock(fd, operation);
  while (r < 0 && errno == EINTR);
  return r == 0;
}

// Closes a descriptor of a refused open and reports `code`.
THandle Refuse(int fd, int code) {
  close(fd);
  return Fail(code, INVALID_HANDLE_VALUE);
}

}  // namespace

THandle CreateFileA(const std::string& fileName, uint32_t desiredAccess, uint32_t shareMode,
                    uint32_t creationDisposition, uint32_t /*flagsAndAttributes*/) {
  int flags = OpenFlags(desiredAccess, creationDisposition);
  if (flags < 0) return Fail(EINVAL, INVALID_HANDLE_VALUE);
  // O_NONBLOCK keeps the open of a named pipe from waiting for its other end;
  // it is cleared again below, so reads and writes block as usual.
  std::string path = Gb18030ToUtf8(fileName);
  int fd;
  do fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(errno, INVALID_HANDLE_VALUE);

  struct stat st;
  if (fstat(fd, &st) < 0) return Refuse(fd, errno);
  if (S_ISDIR(st.st_mode)) return Refuse(fd, EISDIR);
  if (!LockForShareMode(fd, shareMode)) return Refuse(fd, errno == EWOULDBLOCK ? EBUSY : errno);
  bool truncate = creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING;
  if (truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) < 0) return Refuse(fd, errno);
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) return Refuse(fd, errno);
  return fd;
}

bool ReadFile(THandle file, void* buffer, uint32_t toRead, uint32_t& read) {
  read = 0;
  ssize_t n;
  do n = ::read(file, buffer, toRead);
  while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(errno, false);
  read = static_cast<uint32_t>(n);
  return true;
}

bool WriteFile(THandle file, const void* buffer, uint32_t toWrite, uint32_t& written) {
  // write() may stop short (a file-size limit, a full disk); the rest is
  // tried again, which then reports why it could not go on.
  written = 0;
  const char* bytes = static_cast<const char*>(buffer);
  while (written < toWrite) {
    ssize_t n = ::write(file, bytes + written, toWrite - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno, false);
    }
    written += static_cast<uint32_t>(n);
  }
  return true;
}

uint32_t SetFilePointer(THandle file, int32_t distance, int32_t* distanceHigh, uint32_t moveMethod) {
  int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR
             : moveMethod == FILE_END   ? SEEK_END : -1;
  if (whence < 0) return Fail(EINVAL, INVALID_SET_FILE_POINTER);
  // Without a high part the distance is sign-extended, as the system does.
  int64_t offset = distanceHigh
                       ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                              static_cast<uint32_t>(distance))
                       : static_cast<int64_t>(distance);
  off_t position = lseek(file, offset, whence);
  if (position < 0) return Fail(errno, INVALID_SET_FILE_POINTER);
  if (distanceHigh) *distanceHigh = static_cast<int32_t>(static_cast<uint64_t>(position) >> 32);
  return static_cast<uint32_t>(position);
}

uint32_t GetFileSize(THandle file, uint32_t* sizeHigh) {
  struct stat st;
  if (fstat(file, &st) < 0) return Fail(errno, INVALID_FILE_SIZE);
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint32_t low = static_cast<uint32_t>(size);
  if (sizeHigh) {
    *sizeHigh = static_cast<uint32_t>(size >> 32);
    if (low == INVALID_FILE_SIZE) gLastError = 0;
  } else if (low == INVALID_FILE_SIZE) {
    // The system leaves the code at 0 here, and the failure would then be
    // reported with the text for success; say instead why the size is unusable.
    return Fail(EFBIG, INVALID_FILE_SIZE);
  }
  return low;
}

bool CloseHandle(THandle file) {
  // Linux releases the descriptor even when close reports an error, so it is
  // never retried.
  if (close(file) < 0) return Fail(errno, false);
  return true;
}

bool DeleteFileA(const std::string& fileName) {
  if (unlink(Gb18030ToUtf8(fileName).c_str()) < 0) return Fail(errno, false);
  return true;
}

uint32_t GetLastError() { return gLastError; }

void SetLastError(uint32_t code) { gLastError = code; }

uint32_t FormatMessageA(uint32_t flags, uint32_t messageId, uint32_t /*languageId*/, char* buffer,
                        uint32_t size) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) return Fail(EINVAL, 0u);
  // glibc makes up "Unknown error N" for codes it does not know; the system
  // has no text for those.
  int code = messageId > INT_MAX ? -1 : static_cast<int>(messageId);
  if (code < 0 || strerrordesc_np(code) == nullptr) return Fail(ENOMSG, 0u);
  char local[256];
  const char* text = strerror_r(code, local, sizeof local);
  // The text comes in the language and character set of the locale.
  gchar* utf8 = g_locale_to_utf8(text, -1, nullptr, nullptr, nullptr);
  std::string message = Utf8ToGb18030(utf8 ? utf8 : text) + "\n";
  g_free(utf8);
  if (message.size() + 1 > size) return Fail(ERANGE, 0u);
  std::memcpy(buffer, message.c_str(), message.size() + 1);
  return static_cast<uint32_t>(message.size());
}

}  // namespace tavikon
