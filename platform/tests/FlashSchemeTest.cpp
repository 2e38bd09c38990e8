/*
 * Checks the three steps that stand between a page and a file served under the tavikon: scheme.
 * ParseFlashUri splits a request into a part and a plain name, CachedFilePath decides whether a
 * path leads to a file in the cache, and TMovieGrants gives out tokens that stand for a path on
 * one page. Each step is tested by itself, and the cache test builds real folders and links
 * because its answer depends on the disk.
 */
#include "platform/FlashScheme.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"

namespace tavikon {
namespace {

// Query and fragment are cut off before the name is judged. A slash or a leading dot makes the
// request invalid, also when written as %2E or %2F, and an invalid request carries neither a part
// nor a name.
TEST(FlashScheme, ParsesOnlyPlainNamesInItsTwoParts) {
  struct Case { std::string uri; TFlashPart part; std::string name; };
  for (const Case& c : std::initializer_list<Case>{
           {"tavikon://ruffle/ruffle.js", TFlashPart::RuffleFile, "ruffle.js"},
           {"tavikon://ruffle/826bb0938097485a2c9d.wasm?x=1#y", TFlashPart::RuffleFile, "826bb0938097485a2c9d.wasm"},
           {"tavikon://movie/0123abcd", TFlashPart::Movie, "0123abcd"},
           {"tavikon://ruffle/../secret", TFlashPart::None, ""},
           {"tavikon://ruffle/%2E%2E%2Fsecret", TFlashPart::None, ""},
           {"tavikon://ruffle/.hidden", TFlashPart::None, ""},
           {"tavikon://ruffle/a/b.js", TFlashPart::None, ""},
           {"tavikon://ruffle/", TFlashPart::None, ""},
           {"tavikon://movie//etc/passwd", TFlashPart::None, ""},
           {"tavikon://other/ruffle.js", TFlashPart::None, ""},
           {"file:///tmp/ruffle.js", TFlashPart::None, ""},
       }) {
    TFlashRequest request = ParseFlashUri(c.uri);
    EXPECT_EQ(request.Part, c.part) << c.uri;
    EXPECT_EQ(request.Name, c.name) << c.uri;
  }
  EXPECT_EQ(RuffleContentType("72a20ef1c0b8ceb37720.wasm"), "application/wasm");
  EXPECT_EQ(RuffleContentType("core.ruffle.c80159b526e567babaf5.js"), "text/javascript");
}

// A path must be absolute and, once links and ".." are resolved, lead to a regular file inside a
// cache folder of the container. That leaves out index.dat, which lies in the container itself,
// and secret.swf, which lies beside it.
TEST(FlashScheme, GrantsOnlyRegularFilesInTheCacheFolders) {
  test::TTempFolder root;
  const std::string container = root / "Content.IE5";
  ASSERT_EQ(mkdir(container.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((container + "/AB12CD34").c_str(), 0755), 0);
  const std::string movie = container + "/AB12CD34/movie[1].swf";
  test::WriteBytes(movie, "FWS");
  test::WriteBytes(container + "/index.dat", "index");
  test::WriteBytes(root / "secret.swf", "secret");
  // The two links point opposite ways: link.swf lies in the cache and leads out, cachelink lies
  // outside and leads in. Judging a path by its spelling would get both wrong.
  ASSERT_EQ(symlink((root / "secret.swf").c_str(), (container + "/AB12CD34/link.swf").c_str()), 0);
  ASSERT_EQ(symlink((container + "/AB12CD34").c_str(), (root / "cachelink").c_str()), 0);

  struct Case { std::string path; bool granted; };
  for (const Case& c : std::initializer_list<Case>{
           {movie, true},
           {container + "/AB12CD34/../AB12CD34/movie[1].swf", true},
           {root / "cachelink/movie[1].swf", true},  // a link into the cache leads to a cached file
           {container + "/AB12CD34/link.swf", false},  // a link out of it does not
           {container + "/AB12CD34/../../secret.swf", false},
           {container + "/index.dat", false},
           {container + "/AB12CD34", false},
           {container + "/AB12CD34/missing.swf", false},
           {root / "secret.swf", false},
           {"AB12CD34/movie[1].swf", false},
           {"", false},
       }) {
    auto path = CachedFilePath(c.path, container);
    EXPECT_EQ(path.has_value(), c.granted) << c.path;
    // Granted is the real path of the file, the one the scheme opens.
    if (path) {
      // All granted rows are spellings of the same movie, so one canonical path serves for them
      // all.
      EXPECT_EQ(*path, std::filesystem::canonical(movie).string()) << c.path;
    }
  }
  // A container that does not exist grants nothing, even for a file that does.
  EXPECT_FALSE(CachedFilePath(movie, root / "no such container"));
}

// A token is bound to a path and a page. The page's fragment is ignored both when granting and
// when asking, so a token given for View.htm#Now also works for View.htm, but not for Check.htm in
// the same folder.
TEST(FlashScheme, AGrantHoldsForItsOwnPageOnly) {
  TMovieGrants grants;
  const std::string token = grants.Grant("/c/A/movie.swf", "file:///p/View.htm#Now");
  EXPECT_EQ(token.size(), 32u);
  // Granting the same movie to the same page again makes a new token, and the first one keeps
  // working.
  EXPECT_NE(grants.Grant("/c/A/movie.swf", "file:///p/View.htm"), token);
  EXPECT_EQ(grants.PathFor(token, "file:///p/View.htm"), "/c/A/movie.swf");
  EXPECT_EQ(grants.PathFor(token, "file:///p/View.htm#Now"), "/c/A/movie.swf");
  EXPECT_FALSE(grants.PathFor(token, "file:///p/Check.htm"));
  EXPECT_FALSE(grants.PathFor(token, "http://127.0.0.1/View.htm"));
  // The right length is not enough: a token that was not given out has no path.
  EXPECT_FALSE(grants.PathFor("0123456789abcdef0123456789abcdef", "file:///p/View.htm"));
}

}  // namespace
}  // namespace tavikon
