// What a drop onto the window opens: web addresses only, from URI lists,
// text and URL files.

#include "platform/DroppedLink.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace tavikon {
namespace {

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// An accepted address comes back as it was written, scheme in capitals included, with only the
// white space around it removed. In a URI list the first line that is no comment is taken; text
// must be one address and nothing more. An empty result means there is nothing to open.
TEST(DroppedLink, OnlyWebAddressesAreOpened) {
  struct Case {
    std::string data;
    TDropFormat format;
    std::string address;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"# from a browser\r\nhttp://v.example/watch?v=1&t=2\r\nhttp://other.example/\r\n", TDropFormat::UriList,
            "http://v.example/watch?v=1&t=2"},
           {"  HTTPS://v.example/a%20b\n", TDropFormat::Text, "HTTPS://v.example/a%20b"},
           // Command links, scripts and local pages are never opened.
           {"dal://", TDropFormat::Text, ""},
           {"prv:///tmp/a.flv/END/\r\n", TDropFormat::UriList, ""},
           {"javascript:alert(1)", TDropFormat::Text, ""},
           {"file:///etc/passwd", TDropFormat::UriList, ""},
           {"http:///no-host", TDropFormat::Text, ""},
           // A URI-list comment is no address; in text it is just text.
           {"#http://v.example/", TDropFormat::UriList, ""},
           {"http://v.example/ and more words", TDropFormat::Text, ""},
           {"", TDropFormat::Text, ""},
       }) {
    EXPECT_EQ(DroppedWebAddress(c.data, c.format), c.address) << c.data;
  }
}

// Here the dropped URI names a local file, and the address is read from the file's contents. That
// address passes the same test as a dropped one, so the del: link in bad.url yields nothing.
TEST(DroppedLink, AUrlFileFromAFileManagerOpensTheAddressItHolds) {
  test::TTempFolder folder;
  Write(folder / "clip.url", "[InternetShortcut]\r\nIDList=\r\nURL=http://v.example/clip.html\r\n");
  Write(folder / "link.desktop", "[Desktop Entry]\nType=Link\nName=x\nURL[$e]=https://v.example/\n");
  Write(folder / "bad.url", "[InternetShortcut]\r\nURL=del://http://v.example/x.flv/END/\r\n");
  // The padding alone is kMaxUrlFileSize bytes long, so the lines before it push the file over the
  // limit although its address is a good one.
  Write(folder / "big.url", "[InternetShortcut]\r\nURL=http://v.example/\r\n" + std::string(kMaxUrlFileSize, ' '));
  struct Case {
    std::string file;
    std::string address;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"clip.url", "http://v.example/clip.html"},
           {"link.desktop", "https://v.example/"},
           {"bad.url", ""},
           {"big.url", ""},
           {"missing.url", ""},
       }) {
    // The conversion does not look at the disk, so missing.url gets a URI as well. The string is
    // GLib's to free.
    gchar* uri = g_filename_to_uri((folder / c.file).c_str(), nullptr, nullptr);
    EXPECT_EQ(DroppedWebAddress(std::string(uri) + "\r\n", TDropFormat::UriList), c.address) << c.file;
    g_free(uri);
  }
  // A URL key counts only inside its section, so the one above the header is passed over.
  EXPECT_EQ(UrlFileAddress("URL=http://outside.example/\n[InternetShortcut]\nURL=http://in.example/\n"),
            "http://in.example/");
}

}  // namespace
}  // namespace tavikon
