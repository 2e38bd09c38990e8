#pragma once
// What the save dialog proposes for a cached file.

#include <string>

namespace tavikon {

// GB18030 texts for the save dialog.
struct TSaveProposal {
  std::string FileName;    // the name the dialog starts with
  std::string Filter;      // "*.ext|*.ext|任意文件|*.*": the file's type, then any file
  std::string DefaultExt;  // the extension with its dot; empty for a file without one
  bool operator==(const TSaveProposal&) const = default;
};

// The cached file's own name and extension; a path with "get_video"
// anywhere (such files are video without a usable name) proposes
// "YouTube视频" as FLV video instead.
TSaveProposal ProposeSaveName(const std::string& path);

}  // namespace tavikon
