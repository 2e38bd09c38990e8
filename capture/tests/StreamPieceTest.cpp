// Telling a video from a piece of a stream by its bytes alone.

#include <gtest/gtest.h>

#include "capture/StreamPiece.h"
#include "platform/tests/TestSupport.h"

namespace tavikon {
namespace {

std::string Be32(uint64_t value) {
  std::string bytes(4, '\0');
  for (int i = 3; i >= 0; --i, value >>= 8) bytes[i] = static_cast<char>(value & 0xFF);
  return bytes;
}

std::string Box(const std::string& type, const std::string& payload = std::string(8, 'x')) {
  return Be32(8 + payload.size()) + type + payload;
}

// An EBML element: its id bytes, an 8-byte size (all ones: unknown), its payload.
std::string Element(const std::string& id, const std::string& payload, bool unknownSize = false) {
  std::string size = unknownSize ? std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8)
                                 : std::string("\x01\x00\x00\x00", 4) + Be32(payload.size());
  return id + size + payload;
}

TEST(StreamPieceTest, PiecesOfStreamsAreKnownByTheirBytes) {
  const std::string ftyp = Box("ftyp", "iso5\0\0\0\0iso6mp41");
  const std::string initMoov = Box("moov", Box("mvhd") + Box("trak") + Box("mvex", Box("trex")));
  const std::string plainMoov = Box("moov", Box("mvhd") + Box("trak", Box("mdia")));
  const std::string fragment = Box("moof", Box("mfhd") + Box("traf")) + Box("mdat", std::string(300, 'v'));
  const std::string ebml = Element("\x1A\x45\xDF\xA3", Element("\x42\x82", "webm"));
  const std::string tracks = Element("\x15\x49\xA9\x66", "info") + Element("\x16\x54\xAE\x6B", "tracks");
  const std::string cluster = Element("\x1F\x43\xB6\x75", Element("\xE7", "\x00") + std::string(200, 'v'));
  std::string ts;
  for (int i = 0; i < 4; ++i) ts += "\x47" + std::string(187, char(i));

  struct Case {
    const char* What;
    std::string Bytes;
    bool Piece;
  };
  const Case cases[] = {
      {"MP4 init segment", ftyp + initMoov, true},
      {"MP4 init segment, moov to the end (size 0)", ftyp + Be32(0) + initMoov.substr(4), true},
      {"MP4 media segment", Box("styp", "msdh") + Box("sidx") + fragment, true},
      {"MP4 fragment alone", fragment, true},
      {"MP4 segment with an event first", Box("emsg") + fragment, true},
      {"fragmented MP4 video", ftyp + initMoov + fragment + fragment, false},
      {"MP4 video", ftyp + plainMoov + Box("mdat", std::string(100, 'v')), false},
      {"MP4 video with 64-bit mdat", ftyp + plainMoov + Be32(1) + "mdat" + Be32(0) + Be32(116) +
                                         std::string(100, 'v'), false},
      {"MP4 init segment cut short", ftyp + initMoov.substr(0, initMoov.size() - 3), false},
      {"MP4 init segment, then a box past the end", ftyp + initMoov + Be32(1000) + "free", false},
      {"WebM init segment", ebml + Element("\x18\x53\x80\x67", tracks), true},
      {"WebM init segment, Segment of unknown size", ebml + Element("\x18\x53\x80\x67", tracks, true), true},
      {"WebM media segment", cluster + cluster, true},
      {"WebM video", ebml + Element("\x18\x53\x80\x67", tracks + cluster, true), false},
      {"WebM, a child of unknown size", ebml + Element("\x18\x53\x80\x67", Element("\x16\x54\xAE\x6B", "", true)),
       false},
      {"MPEG-TS segment", ts, true},
      {"text that begins with G", "GET /" + std::string(400, ' '), false},
      {"FLV video", "FLV\x01\x05" + std::string(400, '\0'), false},
      {"nothing", "", false},
  };
  test::TTempFolder folder;
  for (const Case& c : cases) {
    test::WriteBytes(folder / "file", c.Bytes);
    EXPECT_EQ(IsStreamPieceFile(folder / "file"), c.Piece) << c.What;
  }
  EXPECT_FALSE(IsStreamPieceFile(folder / "missing"));

  // Segments are known from their first bytes, before the rest has come;
  // an init segment only once it is whole.
  EXPECT_TRUE(BeginsAsStreamPiece(fragment.substr(0, 8)));
  EXPECT_TRUE(BeginsAsStreamPiece(ts));
  EXPECT_FALSE(BeginsAsStreamPiece(ftyp + initMoov));
}

}  // namespace
}  // namespace tavikon
