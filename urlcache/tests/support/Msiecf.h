#pragma once
// msiecfexport (libmsiecf-utils) as an independent reader of containers:
// runs it on an index.dat and parses what it lists.

#include <cstdint>
#include <string>
#include <vector>

namespace tavikon::urlcache::testing {

struct TExportedRecord {
  std::string Type;  // "URL", "REDR", ...
  std::string Location;
  std::string PrimaryTime;    // last access
  std::string SecondaryTime;  // last modification
  std::string ExpirationTime;
  std::string LastCheckedTime;
  std::string FileName;
  std::string FolderName;  // empty for an entry without a cache folder
};

struct TExport {
  int ExitCode = -1;
  std::string Output;
  std::vector<TExportedRecord> Records;
};

TExport RunMsiecfExport(const std::string& indexPath);

// A FILETIME as msiecfexport prints it: "Aug 25, 2015 11:05:20.262000000"
// with fraction, "Aug 25, 2015 11:05:22" without; "" for 0.
std::string FormatFileTime(uint64_t ticks, bool withFraction);

}  // namespace tavikon::urlcache::testing
