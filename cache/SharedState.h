#pragma once
// The process-wide state through which the scan, the page writers and the
// actions share their work. The program owns one instance and hands it to
// each of them; all of it lives on the main thread.

#include <string>
#include <vector>

namespace tavikon {

// An ordered list of 8-bit (GB18030) lines; duplicates allowed, never sorted.
using TStringList = std::vector<std::string>;

struct TSharedState {
  // The program folder in GB18030, ending in "/". Set once at start-up.
  std::string AppPath;
  // The lines of the last list page a scan finished writing; empty while a
  // scan runs and after one that stopped before writing its page.
  TStringList ListPageText;
  // The cached file whose entry a running save-and-delete removes when its
  // copy finishes; empty otherwise.
  std::string PendingDeleteFile;
};

}  // namespace tavikon
