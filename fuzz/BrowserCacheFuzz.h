#pragma once
// A scratch folder for a browser-cache fuzz target, made once per run.

#include <cstdlib>
#include <string>

#include <unistd.h>

inline std::string BrowserCacheFuzzFolder() {
  std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/browsercache-fuzz-XXXXXX";
  return mkdtemp(pattern.data());
}
