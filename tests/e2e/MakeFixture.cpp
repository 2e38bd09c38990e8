// Fills a URL-cache container for the end-to-end tests through the library's
// own commit call, as a browser would: make_fixture LIBRARY LIST.
//
// The container is the one the library picks ($TAVIKON_URLCACHE). LIST is a
// UTF-8 text file with one entry a line: the size of the cached file in
// bytes (or "@" and the path of a file whose bytes it holds), a tab, the name
// the file is downloaded under, a tab, the source URL. Lines starting with
// "#" are comments. Names and URLs reach the library in GB18030, as the program's
// own strings are.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/Gb18030.h"
#include "wininet.h"

namespace {

namespace fs = std::filesystem;

int Fail(const std::string& text) {
  std::cerr << "make_fixture: " << text << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: make_fixture LIBRARY LIST");
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) return Fail(dlerror());
  auto commit = reinterpret_cast<decltype(&CommitUrlCacheEntryA)>(dlsym(library, "CommitUrlCacheEntryA"));
  auto lastError = reinterpret_cast<decltype(&GetLastError)>(dlsym(library, "GetLastError"));
  if (!commit || !lastError) return Fail("the library lacks CommitUrlCacheEntryA or GetLastError");

  std::ifstream list(argv[2]);
  if (!list) return Fail(std::string("cannot read ") + argv[2]);
  fs::path downloads = fs::temp_directory_path() / ("tavikon-fixture-" + std::to_string(getpid()));
  std::string line;
  int status = 0;
  int count = 0;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string size, name, url;
    if (!std::getline(fields, size, '\t') || !std::getline(fields, name, '\t') || !std::getline(fields, url))
      return Fail("bad line: " + line);
    // Each download in a folder of its own, so names may repeat.
    fs::path folder = downloads / std::to_string(count++);
    fs::create_directories(folder);
    fs::path file = folder / name;
    if (size.starts_with("@")) {
      fs::copy_file(size.substr(1), file);
    } else {
      // Bytes that differ from place to place, so a copy that puts a chunk
      // in the wrong place does not match.
      std::string bytes(std::stoull(size), '\0');
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
      std::ofstream(file, std::ios::binary) << bytes;
    }
    FILETIME never{0, 0};
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    if (!commit(tavikon::Utf8ToGb18030(url).c_str(), tavikon::Utf8ToGb18030(file.string()).c_str(), never, never,
                NORMAL_CACHE_ENTRY, nullptr, 0, tavikon::Utf8ToGb18030(ext).c_str(), nullptr)) {
      status = Fail("commit failed for " + url + ": error " + std::to_string(lastError()));
      break;
    }
  }
  fs::remove_all(downloads);
  return status;
}
