#include "pages/SaveProposal.h"

#include "cache/PathParts.h"
#include "platform/Gbk.h"

namespace tavikon {

TSaveProposal ProposeSaveName(const std::string& path) {
  std::string fileName(FileNamePart(path));
  std::string extension(ExtensionPart(path));
  if (path.find("get_video") != std::string::npos) {
    fileName = Gbk("YouTube视频");
    extension = ".flv";
  }
  return {fileName, "*" + extension + "|*" + extension + "|" + Gbk("任意文件") + "|*.*", extension};
}

}  // namespace tavikon
