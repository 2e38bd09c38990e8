/*
 * Runs tables of inputs through two string functions: one splits a filter string into descriptions
 * and patterns, the other completes a file name with an extension.
 */
#include "platform/FileFilter.h"

#include <gtest/gtest.h>

namespace tavikon {
namespace {

// Descriptions and pattern lists alternate between the bars, and semicolons part the patterns.
// "*.*" is read as "*", which also matches names without a dot. The empty piece after a closing
// semicolon and a last description without patterns are dropped.
TEST(FileFilter, ReadsDescriptionAndPatternPairs) {
  struct Case {
    std::string filter;
    std::vector<TFileFilter> parsed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"FLV视频|*.flv|任意文件|*.*", {{"FLV视频", {"*.flv"}}, {"任意文件", {"*"}}}},
           {"*|*|任意文件|*.*", {{"*", {"*"}}, {"任意文件", {"*"}}}},
           {"图片|*.jpg;*.gif;", {{"图片", {"*.jpg", "*.gif"}}}},
           {"dangling|*.a|no patterns", {{"dangling", {"*.a"}}}},
           {"", {}},
       }) {
    EXPECT_EQ(ParseFileFilter(c.filter), c.parsed) << c.filter;
  }
}

// The extension may come with or without its dot and is joined with exactly one; an empty
// extension adds nothing.
TEST(FileFilter, AppendsTheDefaultExtensionOnlyToANameWithoutOne) {
  struct Case {
    std::string path, extension, result;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/home/u/clip", ".flv", "/home/u/clip.flv"},
           {"/home/u/clip", "flv", "/home/u/clip.flv"},
           {"/home/u/clip.mp4", ".flv", "/home/u/clip.mp4"},
           // A dot in a folder name is no extension of the file.
           {"/home/u.v/视频", ".flv", "/home/u.v/视频.flv"},
           {"/home/u/clip", "", "/home/u/clip"},
       }) {
    EXPECT_EQ(WithDefaultExtension(c.path, c.extension), c.result) << c.path;
  }
}

}  // namespace
}  // namespace tavikon
