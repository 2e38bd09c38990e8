#pragma once
// The Win32 file functions the copy and the save actions call, with their
// Windows names and meanings, over POSIX. Paths are GB18030, as everywhere in the
// logic, and become UTF-8 on the way to the system. Error codes are errno
// values, kept per thread until the next failure, and the texts are the
// system's own (strerror) with a line break at the end. Parameters the program
// always passes empty (security attributes, template files, overlapped
// structures, message sources and arguments) are left out.

#include <cstdint>
#include <string>

namespace tavikon {

// A file descriptor; INVALID_HANDLE_VALUE when there is none.
using THandle = int;
inline constexpr THandle INVALID_HANDLE_VALUE = -1;

// Access.
inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;
// Share mode. Only 0 (nobody else may open the file) has an effect: it takes
// an advisory lock, which every open of this layer honours.
inline constexpr uint32_t FILE_SHARE_READ = 0x1u;
inline constexpr uint32_t FILE_SHARE_WRITE = 0x2u;
// Creation.
inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;
inline constexpr uint32_t TRUNCATE_EXISTING = 5;
// Attributes: accepted and ignored, Linux files have no such attribute.
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80u;
// Seeking.
inline constexpr uint32_t FILE_BEGIN = 0;
inline constexpr uint32_t FILE_CURRENT = 1;
inline constexpr uint32_t FILE_END = 2;
inline constexpr uint32_t INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr uint32_t INVALID_FILE_SIZE = 0xFFFFFFFFu;
// Message formatting.
inline constexpr uint32_t FORMAT_MESSAGE_FROM_SYSTEM = 0x1000u;

// Opens or creates a file. CREATE_NEW never touches a file that exists
// (EEXIST); OPEN_EXISTING fails with ENOENT when there is none; a file that
// another open holds with share mode 0, or that is held when share mode 0 is
// asked, fails with EBUSY (the sharing violation) and is not truncated.
// Folders are refused with EISDIR. The open never waits, not even for the
// other end of a named pipe.
THandle CreateFileA(const std::string& fileName, uint32_t desiredAccess, uint32_t shareMode,
                    uint32_t creationDisposition, uint32_t flagsAndAttributes);

// Reads up to `toRead` bytes; `read` is 0 at the end of the file.
bool ReadFile(THandle file, void* buffer, uint32_t toRead, uint32_t& read);

// Writes all `toWrite` bytes or fails; `written` counts what reached the file
// either way.
bool WriteFile(THandle file, const void* buffer, uint32_t toWrite, uint32_t& written);

// Moves the file position and returns its low 32 bits. Without a high part
// the distance is a signed 32-bit value, so a position before the start of
// the file (any offset of 2^31 or more from FILE_BEGIN) fails with EINVAL and
// INVALID_SET_FILE_POINTER.
uint32_t SetFilePointer(THandle file, int32_t distance, int32_t* distanceHigh, uint32_t moveMethod);

// The file's size: the low 32 bits, and the high ones through `sizeHigh`
// when given. Without `sizeHigh` a size whose low part is 2^32 - 1 cannot be
// told from the failure value: it returns INVALID_FILE_SIZE with EFBIG.
uint32_t GetFileSize(THandle file, uint32_t* sizeHigh);

bool CloseHandle(THandle file);

bool DeleteFileA(const std::string& fileName);

// The code of this thread's last failure of the functions above.
uint32_t GetLastError();
void SetLastError(uint32_t code);

// Writes the system's text for `messageId` (GB18030, ending with a line break)
// into `buffer` and returns its length without the terminating zero. Returns
// 0 when the system has no text for the code, or when the text and its zero
// do not fit into `size` bytes. Only FORMAT_MESSAGE_FROM_SYSTEM is known;
// the language is always the process's own.
uint32_t FormatMessageA(uint32_t flags, uint32_t messageId, uint32_t languageId, char* buffer,
                        uint32_t size);

}  // namespace tavikon
