// Builds one file from a generated recording of the given size and reports
// how long it took, how fast it read, and the process's peak memory.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "streams/StreamBuild.h"

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Where the segment's tfdt value lies, and its width.
bool FindDecodeTime(const std::string& segment, size_t& at, int& width) {
  size_t box = segment.find("tfdt");
  if (box == std::string::npos || box + 16 > segment.size()) return false;
  width = segment[box + 4] == 1 ? 8 : 4;
  at = box + 8;
  return true;
}

uint64_t ReadNumber(const std::string& bytes, size_t at, int width) {
  uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void WriteNumber(std::string& bytes, size_t at, int width, uint64_t value) {
  for (int i = width; i-- > 0; value >>= 8) bytes[at + i] = static_cast<char>(value & 0xFF);
}

// Records one rendition's segments again and again, each round moved on by
// the rendition's length, until the data file holds `target` bytes or the
// media time reaches `seconds` (when not 0). Returns the media time recorded.
double Record(const fs::path& source, int id, const fs::path& dataFile, uint64_t target, double seconds,
              const std::string& mime, tavikon::TRecordedBuffer& buffer) {
  std::string init = ReadWhole(source / ("init-" + std::to_string(id) + ".m4s"));
  std::vector<std::string> segments;
  for (int n = 1; fs::exists(source / ("seg-" + std::to_string(id) + "-" + std::to_string(n) + ".m4s")); ++n)
    segments.push_back(ReadWhole(source / ("seg-" + std::to_string(id) + "-" + std::to_string(n) + ".m4s")));
  size_t at0, at1, atLast;
  int width0, width1, widthLast;
  if (segments.size() < 2 || !FindDecodeTime(segments[0], at0, width0) || !FindDecodeTime(segments[1], at1, width1) ||
      !FindDecodeTime(segments.back(), atLast, widthLast)) {
    fprintf(stderr, "no segments with a tfdt in %s\n", source.c_str());
    exit(1);
  }
  uint64_t first = ReadNumber(segments[0], at0, width0);
  uint64_t step = ReadNumber(segments[1], at1, width1) - first;
  uint64_t round = ReadNumber(segments.back(), atLast, widthLast) - first + step;
  double secondsPerSegment = 1.0;  // the DASH muxer was asked for 1-second segments

  buffer.MimeType = mime;
  buffer.DataFile = dataFile.string();
  std::ofstream out(dataFile, std::ios::binary);
  out.write(init.data(), static_cast<std::streamsize>(init.size()));
  buffer.Appends.push_back({0, init.size(), 0, false});
  uint64_t written = init.size();
  double recorded = 0;
  for (uint64_t k = 0; seconds > 0 ? recorded < seconds : written < target; ++k) {
    for (std::string segment : segments) {
      size_t at;
      int width;
      FindDecodeTime(segment, at, width);
      WriteNumber(segment, at, width, ReadNumber(segment, at, width) + k * round);
      out.write(segment.data(), static_cast<std::streamsize>(segment.size()));
      buffer.Appends.push_back({written, segment.size(), 0, false});
      written += segment.size();
      recorded += secondsPerSegment;
    }
  }
  return recorded;
}

// The top-level boxes of an MP4 file, each with its bytes.
std::vector<std::string> TopBoxes(const std::string& file) {
  std::vector<std::string> boxes;
  for (size_t at = 0; at + 8 <= file.size();) {
    uint64_t size = ReadNumber(file, at, 4);
    if (size < 8 || size > file.size() - at) break;
    boxes.push_back(file.substr(at, size));
    at += size;
  }
  return boxes;
}

// Records `count` small segments: fragments of one AAC frame each, cut from
// ten seconds of audio and recorded again and again, each round moved on by
// its length, 64 fragments to an append. Returns the media time recorded.
double RecordSmallSegments(const fs::path& source, uint64_t count, const fs::path& dataFile,
                           tavikon::TRecordedBuffer& buffer) {
  std::string make = "cd '" + source.string() +
                     "' && ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=10 -c:a aac -b:a 32k -f mp4 "
                     "-movflags frag_every_frame+empty_moov+default_base_moof small.mp4";
  if (std::system(make.c_str()) != 0) exit(1);
  std::vector<std::string> boxes = TopBoxes(ReadWhole(source / "small.mp4"));
  std::string init;
  std::vector<std::string> fragments;
  for (size_t i = 0; i < boxes.size(); ++i) {
    if (boxes[i].substr(4, 4) == "moof" && i + 1 < boxes.size()) {
      fragments.push_back(boxes[i] + boxes[i + 1]);
      ++i;
    } else if (fragments.empty()) {
      init += boxes[i];
    }
  }
  size_t at0, at1;
  int width0, width1;
  if (fragments.size() < 2 || !FindDecodeTime(fragments[0], at0, width0) ||
      !FindDecodeTime(fragments.back(), at1, width1)) {
    fprintf(stderr, "no fragments with a tfdt in %s\n", source.c_str());
    exit(1);
  }
  const uint64_t step = (ReadNumber(fragments.back(), at1, width1) - ReadNumber(fragments[0], at0, width0)) /
                        (fragments.size() - 1);
  const uint64_t round = step * fragments.size();

  buffer.MimeType = "audio/mp4";
  buffer.DataFile = dataFile.string();
  std::ofstream out(dataFile, std::ios::binary);
  std::string append = init;
  uint64_t written = 0;
  for (uint64_t n = 0; n < count; ++n) {
    std::string fragment = fragments[n % fragments.size()];
    size_t at;
    int width;
    FindDecodeTime(fragment, at, width);
    WriteNumber(fragment, at, width, ReadNumber(fragment, at, width) + n / fragments.size() * round);
    append += fragment;
    if ((n + 1) % 64 == 0 || n + 1 == count) {
      out.write(append.data(), static_cast<std::streamsize>(append.size()));
      buffer.Appends.push_back({written, append.size(), 0, false});
      written += append.size();
      append.clear();
    }
  }
  return static_cast<double>(count) * 1024 / 44100;
}

// Builds the file and prints how long it took, how long the reading and
// ordering took of it, and the process's peak memory.
int Build(const fs::path& folder, const std::vector<tavikon::TRecordedBuffer>& buffers, double seconds) {
  uint64_t bytes = 0;
  for (const tavikon::TRecordedBuffer& buffer : buffers) bytes += fs::file_size(buffer.DataFile);
  // The page cache holds what was just written, as it holds a recording just made.
  std::atomic<bool> cancel{false};
  auto start = std::chrono::steady_clock::now();
  double ordered = 0;
  auto progress = [&](double share) {
    // The muxing's first report: the segments are read and ordered.
    if (ordered == 0 && share > 0.1)
      ordered = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  tavikon::TBuildResult result = tavikon::BuildStream(buffers, (folder / "output").string(), progress, cancel);
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  if (result.Status != tavikon::EBuildStatus::Ok) {
    fprintf(stderr, "build failed: %s\n", result.Error.c_str());
    return 1;
  }
  size_t appends = 0;
  for (const tavikon::TRecordedBuffer& buffer : buffers) appends += buffer.Appends.size();
  printf("recording: %.2f GiB, %zu appends, %.0f s of media\n", static_cast<double>(bytes) / (1u << 30), appends,
         seconds);
  printf("built %s (%.2f GiB, %.1f s) in %.2f s (segments read and ordered in %.2f s): %.0f MiB/s; "
         "peak memory %.0f MiB\n",
         result.Stream.File.c_str(), static_cast<double>(fs::file_size(result.Stream.File)) / (1u << 30),
         result.Stream.DurationSeconds, elapsed, ordered, static_cast<double>(bytes) / (1u << 20) / elapsed,
         static_cast<double>(usage.ru_maxrss) / 1024);
  fs::remove(result.Stream.File);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FOLDER [GiB]\n       %s FOLDER small [SEGMENTS]\n", argv[0], argv[0]);
    return 2;
  }
  fs::path folder = argv[1];
  fs::create_directories(folder / "source");
  fs::create_directories(folder / "output");
  if (argc > 2 && std::string(argv[2]) == "small") {
    uint64_t count = argc > 3 ? strtoull(argv[3], nullptr, 10) : 1000000;
    std::vector<tavikon::TRecordedBuffer> buffers(1);
    double seconds = RecordSmallSegments(folder / "source", count, folder / "small.appends", buffers[0]);
    return Build(folder, buffers, seconds);
  }
  double gib = argc > 2 ? atof(argv[2]) : 1.0;
  std::string make = "cd '" + (folder / "source").string() +
                     "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=30:duration=4 "
                     "-f lavfi -i sine=duration=4 -map 0:v -map 1:a -c:v libx264 -preset ultrafast -qp 0 -g 30 "
                     "-keyint_min 30 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -f dash -seg_duration 1 "
                     "-use_template 1 -use_timeline 0 -init_seg_name 'init-$RepresentationID$.m4s' "
                     "-media_seg_name 'seg-$RepresentationID$-$Number$.m4s' out.mpd";
  if (std::system(make.c_str()) != 0) return 1;

  std::vector<tavikon::TRecordedBuffer> buffers(2);
  uint64_t target = static_cast<uint64_t>(gib * (1u << 30));
  double seconds = Record(folder / "source", 0, folder / "video.appends", target, 0, "video/mp4", buffers[0]);
  Record(folder / "source", 1, folder / "audio.appends", 0, seconds, "audio/mp4", buffers[1]);
  return Build(folder, buffers, seconds);
}
