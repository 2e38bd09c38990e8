/*
 * Derives the dialog's name, filter and default extension from the path text alone.
 */
#include "pages/SaveProposal.h"

#include "cache/PathParts.h"
#include "platform/Gb18030.h"

namespace tavikon {

TSaveProposal ProposeSaveName(const std::string& path) {
  std::string fileName(FileNamePart(path));
  std::string extension(ExtensionPart(path));
  if (path.find("get_video") != std::string::npos) {
    fileName = Gb18030("YouTube视频");
    extension = ".flv";
  }
  // Without an extension the first filter pair becomes "*|*".
  return {fileName, "*" + extension + "|*" + extension + "|" + Gb18030("任意文件") + "|*.*", extension};
}

}  // namespace tavikon
