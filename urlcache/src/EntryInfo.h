#pragma once
// Fills the caller's INTERNET_CACHE_ENTRY_INFOA with the two-call protocol:
// the record first, its texts after it in the same buffer.

#include <string>

#include "UrlRecord.h"
#include "wininet.h"

namespace tavikon::urlcache {

// The bytes the record and its texts need.
DWORD EntryInfoSize(const TUrlRecord& record, const std::string& localFileName);

// Writes the entry when *size is at least EntryInfoSize; otherwise (or with
// a null info) sets *size to what is needed and returns
// ERROR_INSUFFICIENT_BUFFER without touching info. localFileName is empty
// for an entry without a cached file; its pointer is then null, as are those
// of a missing header text or extension. The header text is followed by a
// NUL that dwHeaderInfoSize does not count, so reading it as a C string
// never runs past it.
DWORD WriteEntryInfo(const TUrlRecord& record, const std::string& localFileName,
                     INTERNET_CACHE_ENTRY_INFOA* info, DWORD* size);

}  // namespace tavikon::urlcache
