#pragma once
// Helpers for tests that touch real files or run the main loop.

#include <dirent.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace tavikon::test {

// A fresh folder under the temporary folder, removed with everything in it.
class TTempFolder {
 public:
  TTempFolder() {
    char* path = g_dir_make_tmp("tavikon-test-XXXXXX", nullptr);
    FPath = path;
    g_free(path);
  }
  ~TTempFolder() { RemoveTree(FPath); }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

 private:
  static void RemoveTree(const std::string& path) {
    if (GDir* dir = g_dir_open(path.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) {
        std::string child = path + "/" + name;
        if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK))
          RemoveTree(child);
        else
          g_unlink(child.c_str());
      }
      g_dir_close(dir);
    }
    g_rmdir(path.c_str());
  }
  std::string FPath;
};

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool Exists(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_EXISTS); }

// Bytes that differ from one position to the next, so a chunk out of place
// shows.
inline std::string Pattern(size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
  return bytes;
}

// Runs the default main context, as the user-interface thread does, until
// `done` holds or `timeout` has passed; returns `done()`.
inline bool RunLoopUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + timeout;
  // A ticking source keeps a blocking iteration from sleeping past the end.
  guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

// Runs the main loop for a while, so any request still on its way arrives.
inline void RunLoopFor(std::chrono::milliseconds time) {
  RunLoopUntil([] { return false; }, time);
}

// The threads of this process with the given name.
inline int ThreadCount(const std::string& name) {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::string comm;
      std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"), comm);
      count += comm == name;
    }
    closedir(dir);
  }
  return count;
}

// Waits (running the main loop) until no thread of that name is left; true
// when it got there.
inline bool WaitForNoThread(const std::string& name) {
  return RunLoopUntil([&] { return ThreadCount(name) == 0; }, std::chrono::seconds(5));
}

}  // namespace tavikon::test
