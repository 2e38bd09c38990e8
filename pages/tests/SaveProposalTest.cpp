#include "pages/SaveProposal.h"

#include <gtest/gtest.h>

#include "platform/Gbk.h"

namespace tavikon {
namespace {

TEST(ProposeSaveName, OffersTheFilesOwnNameAndTypeOrFlvForGetVideo) {
  const std::string any = Gbk("任意文件");
  for (const auto& [path, proposal] : std::initializer_list<std::pair<std::string, TSaveProposal>>{
           {"/c/AB12/clip[1].flv", {"clip[1].flv", "*.flv|*.flv|" + any + "|*.*", ".flv"}},
           {"/c/AB12/noext", {"noext", "*|*|" + any + "|*.*", ""}},
           {"/c/AB12/get_video[1]", {Gbk("YouTube视频"), "*.flv|*.flv|" + any + "|*.*", ".flv"}},
           {"/c/get_video/x.swf", {Gbk("YouTube视频"), "*.flv|*.flv|" + any + "|*.*", ".flv"}},
           {"/c/GET_VIDEO.swf", {"GET_VIDEO.swf", "*.swf|*.swf|" + any + "|*.*", ".swf"}},
           {Gbk("/c/视频.FLV"), {Gbk("视频.FLV"), "*.FLV|*.FLV|" + any + "|*.*", ".FLV"}},
       }) {
    EXPECT_EQ(ProposeSaveName(path), proposal) << path;
  }
}

}  // namespace
}  // namespace tavikon
