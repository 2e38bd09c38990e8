#include "cache/WinInetLibrary.h"

#include <dlfcn.h>

#include "platform/ProgramFolder.h"

namespace tavikon {
namespace {

struct TLibraryState {
  bool Found = false;
  std::string OverridePath;
  TWinInetFunctions Functions;
};

TLibraryState& State() {
  static TLibraryState state;
  return state;
}

std::string LibraryPath() {
  const std::string& overridePath = State().OverridePath;
  // "wininet.dll" of the Windows program is this file on Linux.
  return overridePath.empty() ? ProgramFolderUtf8() + "libwininet.so" : overridePath;
}

// Looks up one export into its typed slot; false when it is missing.
template <typename TFunction>
bool LookUp(void* library, const char* name, TFunction& slot) {
  slot = reinterpret_cast<TFunction>(dlsym(library, name));
  return slot != nullptr;
}

// The probe the unit runs as the program starts, before any window exists.
[[maybe_unused]] const bool ProbedAtStart = ProbeWinInet();

}  // namespace

bool ProbeWinInet() {
  TLibraryState& state = State();
  if (state.Found) return true;
  void* library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  // The four group functions are only checked for, never called: a library
  // that has them is taken to be a complete WinINet cache provider.
  TWinInetFunctions functions;
  bool found = dlsym(library, "FindFirstUrlCacheGroup") != nullptr &&
               dlsym(library, "FindNextUrlCacheGroup") != nullptr &&
               dlsym(library, "GetUrlCacheGroupAttributeA") != nullptr &&
               dlsym(library, "SetUrlCacheGroupAttributeA") != nullptr &&
               LookUp(library, "FindFirstUrlCacheEntryExA", functions.FindFirstUrlCacheEntryExA) &&
               LookUp(library, "FindNextUrlCacheEntryExA", functions.FindNextUrlCacheEntryExA) &&
               LookUp(library, "FindCloseUrlCache", functions.FindCloseUrlCache) &&
               LookUp(library, "DeleteUrlCacheEntryA", functions.DeleteUrlCacheEntryA) &&
               LookUp(library, "GetLastError", functions.GetLastError);
  if (!found) {
    dlclose(library);
    return false;
  }
  LookUp(library, "CommitUrlCacheEntryA", functions.CommitUrlCacheEntryA);
  LookUp(library, "GetUrlCacheConfigInfoA", functions.GetUrlCacheConfigInfoA);
  LookUp(library, "SetUrlCacheEntryInfoA", functions.SetUrlCacheEntryInfoA);
  state.Functions = functions;
  state.Found = true;
  return true;
}

bool WinInetFound() { return State().Found; }

const TWinInetFunctions& WinInet() { return State().Functions; }

void OverrideWinInetLibraryPath(const std::string& pathUtf8) {
  TLibraryState& state = State();
  state.OverridePath = pathUtf8;
  state.Found = false;
  state.Functions = TWinInetFunctions();
}

}  // namespace tavikon
