// Fills a new container to the format's limit (about 16 MiB of records,
// some 30,000 entries), with the URLs and header texts a Chinese user's
// browsing leaves: long query strings, percent-escaped Chinese search
// words, and one entry in ten an FLV video. Cached files are small.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "Commit.h"
#include "Container.h"
#include "IndexFile.h"
#include "Layout.h"
#include "wininet.h"

using namespace tavikon::urlcache;

namespace {

// Fills a new container by sending each made-up entry through CopyIntoCache and then CommitEntry,
// until the index has reached its largest capacity and has too little room for one more record.
// The URLs and header texts come from one seeded random generator, so adding, dropping or
// reordering a draw changes the texts that follow. Two small source files, written into the
// container folder itself, supply the body of every entry and are deleted after the last commit.
// Any error on the way ends the program at once.
class TUrlMaker {
 public:
  explicit TUrlMaker(uint32_t seed) : FRandom(seed) {}

  std::string Hex(int length) {
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < length; ++i) text += Digits[Pick(16)];
    return text;
  }
  std::string Number(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += char('0' + Pick(10));
    return text;
  }
  // The distribution includes both ends, hence n - 1: Pick(10) gives 0 to 9. n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }

  // A search word in Chinese, percent-escaped as UTF-8 (two to six
  // characters from the CJK block).
  std::string ChineseWord() {
    std::string word;
    for (int n = 2 + Pick(5); n > 0; --n) {
      // The range runs from U+4E00 to U+9DFF, where every code point takes three bytes in UTF-8.
      // U+4E2D, for example, becomes E4 B8 AD and is written as %E4%B8%AD.
      int code = 0x4E00 + Pick(0x5000);
      unsigned char bytes[3] = {uint8_t(0xE0 | (code >> 12)), uint8_t(0x80 | ((code >> 6) & 0x3F)),
                                uint8_t(0x80 | (code & 0x3F))};
      // Three escapes of three characters and the closing zero fill exactly 10 bytes.
      char escaped[10];
      std::snprintf(escaped, sizeof(escaped), "%%%02X%%%02X%%%02X", bytes[0], bytes[1], bytes[2]);
      word += escaped;
    }
    return word;
  }

  // Only the first form carries i; the other two depend on their random parts to differ from
  // earlier URLs.
  std::string VideoUrl(int i) {
    switch (Pick(3)) {
      case 0:
        return "http://f.youku.com/player/getFlvPath/sid/" + Number(17) + "_00/st/flv/fileid/" + Hex(40) +
               ".flv?K=" + Hex(16) + "&hd=0&myp=0&ts=" + Number(3) + "&ymovie=1&n=" + std::to_string(i);
      case 1:
        return "http://v.iask.com/v_play_ipad.php?vid=" + Number(8) + "&tags=" + ChineseWord() + "&uid=" + Number(10);
      default:
        return "http://www.youtube.com/get_video?video_id=" + Hex(11) + "&t=" + Hex(44) + "&el=detailpage&fmt=" +
               std::to_string(5 + Pick(30));
    }
  }

  // The two search forms end in i and so cannot repeat within a run. The image, news and script
  // forms depend on random digits instead.
  std::string OtherUrl(int i) {
    switch (Pick(5)) {
      case 0:
        return "http://www.baidu.com/s?wd=" + ChineseWord() + "&rsv_spt=1&issp=1&rsv_bp=0&ie=utf-8&tn=baiduhome_pg&rsv_sug3=" +
               std::to_string(Pick(20)) + "&pn=" + std::to_string(i);
      case 1:
        return "http://img" + std::to_string(1 + Pick(9)) + ".douban.com/view/photo/photo/public/p" + Number(10) + ".jpg";
      case 2:
        return "http://news.sina.com.cn/c/2011-0" + std::to_string(1 + Pick(9)) + "-1" + std::to_string(Pick(10)) +
               "/" + Number(9) + ".shtml?from=" + ChineseWord();
      case 3:
        return "http://s" + std::to_string(Pick(4)) + ".qhimg.com/static/" + Hex(12) + "/common.js?v=" + Number(8);
      default:
        return "http://tieba.baidu.com/f?kw=" + ChineseWord() + "&fr=ala0&tpl=5&pn=" + std::to_string(Pick(500)) +
               "&id=" + std::to_string(i);
    }
  }

  std::string Header(bool video, uint64_t size) {
    std::string header = "HTTP/1.1 200 OK\r\nContent-Type: ";
    header += video ? "video/x-flv" : (Pick(2) ? "text/html; charset=gb2312" : "image/jpeg");
    header += "\r\nContent-Length: " + std::to_string(size) + "\r\nETag: \"" + Hex(16) + "\"\r\n";
    header += "Cache-Control: max-age=" + std::to_string(Pick(86400)) + "\r\nServer: nginx\r\n";
    header += "Last-Modified: Wed, 09 Nov 2011 0" + std::to_string(Pick(10)) + ":12:33 GMT\r\nAccept-Ranges: bytes\r\n";
    header += "Date: Fri, 11 Nov 2011 1" + std::to_string(Pick(10)) + ":0" + std::to_string(Pick(10)) + ":27 GMT\r\n";
    // The first line break here makes the blank line that ends the HTTP headers; the ~U: line
    // comes after it in the same text.
    header += "\r\n~U:user\r\n";
    return header;
  }

 private:
  std::mt19937 FRandom;
};

// The largest record this generator writes: long URL and header text.
constexpr uint32_t MaxRecordBlocks = 12;

// The text in start overwrites the beginning of a zero-filled buffer, so size must be at least its
// length for the file to come out at the size asked for.
bool WriteSource(const std::string& path, size_t size, const char* start) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::string bytes(size, '\0');
  bytes.replace(0, std::string(start).size(), start);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts too,
  // because buffered bytes may be written out only then.
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s NEW_CONTAINER_FOLDER\n", argv[0]);
    return 2;
  }
  TContainer container{argv[1], false};
  // mkdir also fails when the folder exists, so a container that is already there is never added
  // to.
  if (mkdir(container.PathUtf8.c_str(), 0755) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::string video = container.PathUtf8 + "/source.flv", page = container.PathUtf8 + "/source.bin";
  if (!WriteSource(video, 4096, "FLV\x01\x05") || !WriteSource(page, 1024, "<html>")) return 1;

  auto start = std::chrono::steady_clock::now();
  if (TErrorCode error = PrepareContainer(container, true)) {
    std::fprintf(stderr, "cannot create the container: error %u\n", error);
    return 1;
  }
  TIndexFile file;
  TIndex index;
  if (file.Open(container.PathUtf8, TAccess::Write) || file.Map(index)) return 1;
  TStore store(index);
  TUrlMaker maker(20111111);
  int count = 0;
  // A commit into a full index makes room by dropping old entries, so the
  // filling stops when no further record would fit.
  auto full = [&] {
    // The header is fetched anew for each check because commits change its counts. An index below
    // its largest capacity is not full, however many blocks are in use; at that capacity it is
    // full once fewer than 12 blocks are free.
    const TFileHeader& header = *store.Header();
    return header.CapacityBlocks == MaxBlocks && header.BlocksInUse + MaxRecordBlocks > MaxBlocks;
  };
  for (; !full(); ++count) {
    bool isVideo = count % 10 == 0;
    TCommit commit;
    commit.Url = isVideo ? maker.VideoUrl(count) : maker.OtherUrl(count);
    commit.Extension = isVideo ? "flv" : "";
    // The optional must hold an object before it is dereferenced in the call below. CommitEntry
    // then gets the copy as part of the commit.
    commit.Copy.emplace();
    if (TErrorCode error = CopyIntoCache(store, container, isVideo ? video : page, commit.Url, commit.Extension,
                                         *commit.Copy)) {
      std::fprintf(stderr, "entry %d: cannot copy: error %u\n", count, error);
      return 1;
    }
    commit.HeaderInfo = maker.Header(isVideo, isVideo ? 4096 : 1024);
    // Times rise by a fixed step with count, so no two entries share one, and each entry expires
    // the same interval after its own time.
    commit.LastModified = 129000000000000000ull + uint64_t(count) * 10'000'000;
    commit.ExpireTime = commit.LastModified + 864'000'000'000ull;
    TErrorCode error = CommitEntry(store, container, commit);
    if (error) {
      std::fprintf(stderr, "entry %d: error %u\n", count, error);
      return 1;
    }
  }
  unlink(video.c_str());
  unlink(page.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d entries, index.dat %llu bytes (%llu of %u blocks in use), %zu hash tables, %.1f s\n", count,
              (unsigned long long)index.Size(), (unsigned long long)store.Header()->BlocksInUse, MaxBlocks,
              store.Chain().Tables.size(), seconds);
  return 0;
}
