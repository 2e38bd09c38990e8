// The files a follow writes into its private folder as bytes arrive: the
// folder for the user alone, each file made new (never through a link, never
// over a file that is there) and readable by the user alone.
#pragma once

#include <cstdint>
#include <string>

namespace tavikon::follow {

// Makes the folder (0700); one that is there already is taken only when it
// is a real folder of the user's own, and is closed to others. False with why.
bool MakePrivateFolder(const std::string& path, std::string& error);
// Removes the folder and all it holds.
void RemoveFolder(const std::string& path);

class TScratchFile {
 public:
  TScratchFile() = default;
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  bool Create(const std::string& path, std::string& error);
  bool Write(const char* data, size_t size, std::string& error);
  bool Close(std::string& error);
  const std::string& Path() const { return FPath; }
  int Descriptor() const { return FFile; }
  // Where the file's end is: what has been written (or copied in through Descriptor()).
  uint64_t Written() const;

 private:
  int FFile = -1;
  std::string FPath;
};

}  // namespace tavikon::follow
