/* The URL-cache interface of libwininet.so.
 *
 * The names, records and error codes are WinINet's, so that code written
 * against the Windows URL cache reads the same here. Strings are 8-bit, in
 * the system code page (GB18030). The library keeps the cache as an Internet
 * Explorer 5 container: a folder holding index.dat and its cache folders.
 * Which folder: $TAVIKON_URLCACHE (by its absolute, normal path: the paths
 * of the entries never hold "." or ".." segments), else
 * $XDG_CACHE_HOME/tavikon/Content.IE5.
 *
 * Every function returns its result and leaves the reason of a failure for
 * GetLastError; none of them throws. */
#ifndef TAVIKON_WININET_H
#define TAVIKON_WININET_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define WININETAPI __attribute__((visibility("default")))

typedef uint32_t DWORD;
typedef int BOOL;
typedef void* HANDLE;
typedef int64_t GROUPID;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef struct {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

typedef struct {
  DWORD dwStructSize;
  char* lpszSourceUrlName;
  char* lpszLocalFileName;
  DWORD CacheEntryType;
  DWORD dwUseCount;
  DWORD dwHitRate;
  DWORD dwSizeLow;
  DWORD dwSizeHigh;
  FILETIME LastModifiedTime;
  FILETIME ExpireTime;
  FILETIME LastAccessTime;
  FILETIME LastSyncTime;
  char* lpHeaderInfo;
  DWORD dwHeaderInfoSize;
  char* lpszFileExtension;
  union {
    DWORD dwReserved;
    DWORD dwExemptDelta;
  };
} INTERNET_CACHE_ENTRY_INFOA;

#define MAX_PATH 260

/* The cache's settings, as GetUrlCacheConfigInfoA fills them. Sizes are in
 * KiB. */
typedef struct {
  DWORD dwStructSize;
  DWORD dwContainer; /* 0: the content container */
  DWORD dwQuota;     /* the container's cache limit, 0 for none */
  DWORD dwReserved4;
  BOOL fPerUser;
  DWORD dwSyncMode;
  DWORD dwNumCachePaths;
  char CachePath[MAX_PATH]; /* the container folder with a trailing "/" */
  DWORD dwCacheSize;        /* the limit again, as WinINet gives it here */
  DWORD dwNormalUsage;      /* what cached files take, sticky ones left out */
  DWORD dwExemptUsage;      /* what sticky entries' files take */
} INTERNET_CACHE_CONFIG_INFOA;

/* Entry types. */
#define NORMAL_CACHE_ENTRY 0x00000001
#define STABLE_CACHE_ENTRY 0x00000002
#define STICKY_CACHE_ENTRY 0x00000004
#define TRACK_OFFLINE_CACHE_ENTRY 0x00000010
#define TRACK_ONLINE_CACHE_ENTRY 0x00000020
#define SPARSE_CACHE_ENTRY 0x00010000
#define OCX_CACHE_ENTRY 0x00020000
#define COOKIE_CACHE_ENTRY 0x00100000
#define URLHISTORY_CACHE_ENTRY 0x00200000

/* Error codes, as Windows numbers them. */
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DATA 13
#define ERROR_GEN_FAILURE 31
#define ERROR_SHARING_VIOLATION 32
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_FILE_TOO_LARGE 223
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_NO_MORE_ITEMS 259

/* Enumeration. Entries come in the order of the index's hash tables and
 * their slots. The search pattern selects, as WinINet's containers do:
 * NULL every entry, "" the plain URLs (entries without a "Visited:" or
 * "Cookie:" prefix), "Visited:" or "Cookie:" (or any other text) the
 * entries whose URL starts with it. An entry passes dwFilter when its type
 * shares a bit with it; 0 passes all. GroupId other than 0 finds nothing.
 *
 * Two calls per entry: with a NULL record (or too small a *lpcbEntryInfo)
 * the call fails with ERROR_INSUFFICIENT_BUFFER and sets *lpcbEntryInfo to
 * the size needed, without moving on; with a buffer that large it fills the
 * record, whose string pointers point into the same buffer. After the last
 * entry: ERROR_NO_MORE_ITEMS. The enumeration reads the index once, when it
 * starts; FindCloseUrlCache ends it (its memory goes already when it runs
 * out of entries). */
WININETAPI HANDLE FindFirstUrlCacheEntryExA(const char* lpszUrlSearchPattern, DWORD dwFlags,
                                            DWORD dwFilter, GROUPID GroupId,
                                            INTERNET_CACHE_ENTRY_INFOA* lpFirstCacheEntryInfo,
                                            DWORD* lpcbEntryInfo, void* lpGroupAttributes,
                                            DWORD* lpcbGroupAttributes, void* lpReserved);
WININETAPI BOOL FindNextUrlCacheEntryExA(HANDLE hEnumHandle,
                                         INTERNET_CACHE_ENTRY_INFOA* lpNextCacheEntryInfo,
                                         DWORD* lpcbEntryInfo, void* lpGroupAttributes,
                                         DWORD* lpcbGroupAttributes, void* lpReserved);
WININETAPI BOOL FindCloseUrlCache(HANDLE hEnumHandle);
/* Removes the entry and its cached file. ERROR_FILE_NOT_FOUND for a URL
 * not in the cache; when the file exists but cannot be removed, the entry
 * stays and the reason is the error. */
WININETAPI BOOL DeleteUrlCacheEntryA(const char* lpszUrlName);
/* The same function under its undecorated name, which WinINet exports too. */
WININETAPI BOOL DeleteUrlCacheEntry(const char* lpszUrlName);

/* Adds (or replaces) the entry for lpszUrlName, its cached copy taken from
 * lpszLocalFileName, which may lie anywhere: the file is copied into one of
 * the container's cache folders under a name made from the URL, as
 * Internet Explorer names it ("name[1].ext"): the last path segment with its
 * percent-escapes decoded, characters Windows forbids in file names made
 * "_" (lpszFileExtension, when given, replaces the URL's extension). A
 * replaced entry's file goes. lpszLocalFileName may be NULL for an entry
 * without a file.
 *
 * The cache keeps to the limit its header names and to the largest index
 * the format allows: when the new entry would pass either, the least
 * recently accessed entries go with their files, only as many as the new
 * entry needs (never sticky entries within their exempt time, never the
 * entry committed). Sticky entries (STICKY_CACHE_ENTRY) count apart, as
 * the exempt usage: the limit governs the other entries' files only, and a
 * sticky entry makes nothing go for it. Its exempt time is a day from its
 * last access unless SetUrlCacheEntryInfoA sets another (a replaced entry's
 * stays). A file larger than the whole limit is refused with
 * ERROR_FILE_TOO_LARGE before it is copied, and nothing goes for it; a
 * sticky one is kept.
 * ERROR_DISK_FULL only when nothing more can go; ERROR_INVALID_PARAMETER, with nothing
 * changed, for an entry whose URL and header text alone would take a
 * quarter of the largest index (4 MiB). A process that dies during the call leaves
 * the entries it found and the new one whole or not at all. */
WININETAPI BOOL CommitUrlCacheEntryA(const char* lpszUrlName, const char* lpszLocalFileName,
                                     FILETIME ExpireTime, FILETIME LastModifiedTime,
                                     DWORD CacheEntryType, const char* lpHeaderInfo,
                                     DWORD cchHeaderInfo, const char* lpszFileExtension,
                                     const char* lpszOriginalUrl);

/* Fields of an entry that SetUrlCacheEntryInfoA sets, by dwFieldControl. */
#define CACHE_ENTRY_EXEMPT_DELTA_FC 0x00000800

/* Sets the fields of the entry of lpszUrlName that dwFieldControl names,
 * from the record: only the exempt time of a sticky entry
 * (CACHE_ENTRY_EXEMPT_DELTA_FC, dwExemptDelta in seconds from its last
 * access; 0xFFFFFFFF, some 136 years, keeps it for good) can be set here.
 * Other fields: ERROR_INVALID_PARAMETER, nothing changed;
 * ERROR_FILE_NOT_FOUND for a URL not in the cache. */
WININETAPI BOOL SetUrlCacheEntryInfoA(const char* lpszUrlName, INTERNET_CACHE_ENTRY_INFOA* lpCacheEntryInfo,
                                      DWORD dwFieldControl);

/* The container's settings: its cache limit (the one its index.dat names,
 * or the one a new container would get when there is none yet), its folder
 * and what its files take. lpcbCacheConfigInfo and dwFieldControl are not
 * looked at; the record is filled whole. ERROR_INVALID_PARAMETER for a NULL
 * record; a folder whose name does not fit in CachePath leaves it empty. */
WININETAPI BOOL GetUrlCacheConfigInfoA(INTERNET_CACHE_CONFIG_INFOA* lpCacheConfigInfo,
                                       DWORD* lpcbCacheConfigInfo, DWORD dwFieldControl);

/* Cache groups are not kept; these answer as WinINet does for a cache
 * without groups. */
WININETAPI HANDLE FindFirstUrlCacheGroup(DWORD dwFlags, DWORD dwFilter, void* lpSearchCondition,
                                         DWORD dwSearchCondition, GROUPID* lpGroupId,
                                         void* lpReserved);
WININETAPI BOOL FindNextUrlCacheGroup(HANDLE hFind, GROUPID* lpGroupId, void* lpReserved);
WININETAPI BOOL GetUrlCacheGroupAttributeA(GROUPID gid, DWORD dwFlags, DWORD dwAttributes,
                                           void* lpGroupInfo, DWORD* lpcbGroupInfo,
                                           void* lpReserved);
WININETAPI BOOL SetUrlCacheGroupAttributeA(GROUPID gid, DWORD dwFlags, DWORD dwAttributes,
                                           void* lpGroupInfo, void* lpReserved);

/* The calling thread's last error code. */
WININETAPI DWORD GetLastError(void);

#ifdef __cplusplus
}
#endif

#endif
