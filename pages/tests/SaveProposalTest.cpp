/*
 * Checks the name, filter and default extension proposed for saving a file, comparing one whole
 * proposal per path.
 */
#include "pages/SaveProposal.h"

#include <gtest/gtest.h>

#include "platform/Gb18030.h"

namespace tavikon {
namespace {

TEST(ProposeSaveName, OffersTheFilesOwnNameAndTypeOrFlvForGetVideo) {
  const std::string any = Gb18030("任意文件");
  // A path with "get_video" anywhere in it, even in a folder name, expects the fixed name and
  // ".flv"; "GET_VIDEO.swf" keeps its own name and type, so the match minds case.
  for (const auto& [path, proposal] : std::initializer_list<std::pair<std::string, TSaveProposal>>{
           {"/c/AB12/clip[1].flv", {"clip[1].flv", "*.flv|*.flv|" + any + "|*.*", ".flv"}},
           {"/c/AB12/noext", {"noext", "*|*|" + any + "|*.*", ""}},
           {"/c/AB12/get_video[1]", {Gb18030("YouTube视频"), "*.flv|*.flv|" + any + "|*.*", ".flv"}},
           {"/c/get_video/x.swf", {Gb18030("YouTube视频"), "*.flv|*.flv|" + any + "|*.*", ".flv"}},
           {"/c/GET_VIDEO.swf", {"GET_VIDEO.swf", "*.swf|*.swf|" + any + "|*.*", ".swf"}},
           {Gb18030("/c/视频.FLV"), {Gb18030("视频.FLV"), "*.FLV|*.FLV|" + any + "|*.*", ".FLV"}},
       }) {
    EXPECT_EQ(ProposeSaveName(path), proposal) << path;
  }
}

}  // namespace
}  // namespace tavikon
