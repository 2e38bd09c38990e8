/*
 * Keeps a separate last-error code for each thread and translates errno values into the Windows
 * codes that callers store or return.
 */
#include "LastError.h"

#include <cerrno>

#include "wininet.h"

namespace tavikon::urlcache {

namespace {
thread_local uint32_t LastError = ERROR_SUCCESS;
}

void SetLastErrorCode(uint32_t code) { LastError = code; }
uint32_t LastErrorCode() { return LastError; }

uint32_t ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // Any errno not listed, such as EIO, becomes this general failure, so an unknown error is
    // never mistaken for success.
    default: return ERROR_GEN_FAILURE;
  }
}

}  // namespace tavikon::urlcache
