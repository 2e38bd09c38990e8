/*
 * Makes the media the stream tests feed to a build, records it in the form a build takes, and
 * reads back what came out. Media comes from ffmpeg through MakeOnce, which keeps each result in a
 * named folder, and is then loaded into memory as init and media segments. Record turns such byte
 * strings into a data file and a list of appends. Probe and PacketCounts run ffprobe or ffmpeg
 * through RunCommand and parse the text. Element and WebmInit put small WebM pieces together by
 * hand, without ffmpeg.
 */
#include "StreamMedia.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace tavikon::streams::testing {

namespace fs = std::filesystem;

TTempFolder::TTempFolder() {
  std::string pattern = (fs::temp_directory_path() / "streams-test-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's in place, so it needs a string it may change.
  FPath = mkdtemp(pattern.data());
}

TTempFolder::~TTempFolder() {
  std::error_code ignored;
  // The overload with an error code does not throw, as a destructor must not.
  fs::remove_all(FPath, ignored);
}

std::string RunCommand(const std::string& command) {
  std::string output;
  // The redirection is added at the end, so in a pipeline it applies to the last command.
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return "cannot run " + command;
  std::array<char, 4096> chunk;
  size_t got;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) output.append(chunk.data(), got);
  // The exit status is not passed on: callers judge by the text, and expect "" from a command that
  // prints only errors.
  pclose(pipe);
  return output;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool MakeOnce(const std::string& folder, const std::string& name, const std::string& command) {
  std::string made = folder + "/" + name;
  // Only the name is looked at, not the command that made the folder.
  if (!fs::exists(made)) {
    fs::create_directories(folder);
    // Made beside the final folder, so the rename stays within one file system and the name
    // appears only once its contents are complete.
    std::string pattern = made + "-XXXXXX";
    std::string making = mkdtemp(pattern.data());
    std::error_code ignored;
    if (std::system(("cd '" + making + "' && " + command).c_str()) != 0 || rename(making.c_str(), made.c_str()) != 0)
      fs::remove_all(making, ignored);  // failed, or another program was first
  }
  return fs::exists(made);
}

std::map<int, TRendition> MakeDash(const std::string& folder, const std::string& name, const std::string& arguments,
                                   const std::string& segmentType) {
  std::string dash = folder + "/" + name;
  std::string extension = segmentType == "webm" ? "webm" : "m4s";
  // The result needs no check: after a failure there is no init file, the loop below ends at once
  // and the map stays empty.
  MakeOnce(folder, name,
           "ffmpeg -nostdin -v error -y " + arguments + " -f dash -dash_segment_type " + segmentType +
               " -seg_duration 1 -use_template 1 -use_timeline 0"
               " -init_seg_name 'init-$RepresentationID$." +
               extension + "' -media_seg_name 'seg-$RepresentationID$-$Number$." + extension + "' out.mpd");
  std::map<int, TRendition> renditions;
  for (int id = 0; fs::exists(dash + "/init-" + std::to_string(id) + "." + extension); ++id) {
    TRendition& rendition = renditions[id];
    rendition.Init = ReadWholeFile(dash + "/init-" + std::to_string(id) + "." + extension);
    // Media segments are numbered from 1, representations from 0; the first number missing ends
    // either loop.
    for (int number = 1;; ++number) {
      std::string segment = dash + "/seg-" + std::to_string(id) + "-" + std::to_string(number) + "." + extension;
      if (!fs::exists(segment)) break;
      rendition.Segments.push_back(ReadWholeFile(segment));
    }
  }
  return renditions;
}

TRendition MakeHlsFmp4(const std::string& folder, const std::string& name, const std::string& arguments) {
  std::string hls = folder + "/" + name;
  TRendition rendition;
  if (!MakeOnce(folder, name,
                "ffmpeg -nostdin -v error -y " + arguments +
                    " -f hls -hls_time 1 -hls_playlist_type vod -hls_segment_type fmp4"
                    " -hls_fmp4_init_filename init.mp4 -hls_segment_filename 'seg%d.m4s' index.m3u8"))
    return rendition;
  rendition.Init = ReadWholeFile(hls + "/init.mp4");
  // Unlike the DASH segments, these are numbered from 0.
  for (int number = 0; fs::exists(hls + "/seg" + std::to_string(number) + ".m4s"); ++number)
    rendition.Segments.push_back(ReadWholeFile(hls + "/seg" + std::to_string(number) + ".m4s"));
  return rendition;
}

std::string MakeFile(const std::string& folder, const std::string& name, const std::string& arguments) {
  // The output name has no extension to tell ffmpeg the format, so `arguments` must name it with
  // -f.
  if (!MakeOnce(folder, name, "ffmpeg -nostdin -v error -y " + arguments + " out")) return "";
  return ReadWholeFile(folder + "/" + name + "/out");
}

TRecordedBuffer Record(const std::string& folder, const std::string& mimeType, const std::vector<std::string>& appends,
                       double timestampOffset, size_t cut) {
  // Counts over the whole program, so that several buffers recorded into one folder get files of
  // their own.
  static int count = 0;
  TRecordedBuffer buffer;
  buffer.MimeType = mimeType;
  buffer.DataFile = folder + "/appends-" + std::to_string(++count);
  std::ofstream out(buffer.DataFile, std::ios::binary);
  uint64_t offset = 0;
  for (const std::string& append : appends) {
    // A piece never spans two appends. With a cut of 1000, an append of 2500 bytes gives pieces of
    // 1000, 1000 and 500 at 0, 1000 and 2000, and the next append starts at 2500. An empty append
    // adds no entry.
    size_t piece = cut ? cut : append.size();
    for (size_t at = 0; at < append.size(); at += piece) {
      size_t size = std::min(piece, append.size() - at);
      out.write(append.data() + at, static_cast<std::streamsize>(size));
      buffer.Appends.push_back({offset, size, timestampOffset, false});
      offset += size;
    }
  }
  return buffer;
}

TProbe Probe(const std::string& file) {
  TProbe probe;
  std::string streams = RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + file + "'");
  std::istringstream lines(streams);
  // An error message would land here as a codec too, and so fail the comparison.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) probe.Codecs.push_back(line);
  std::string format =
      RunCommand("ffprobe -v error -show_entries format=duration,start_time -of default=nw=1 '" + file + "'");
  std::smatch match;
  // Without a number to match, the field keeps its 0.
  if (std::regex_search(format, match, std::regex("duration=([0-9.]+)"))) probe.Duration = std::stod(match[1]);
  if (std::regex_search(format, match, std::regex("start_time=(-?[0-9.]+)"))) probe.Start = std::stod(match[1]);
  probe.DecodeErrors = RunCommand("ffmpeg -nostdin -v error -i '" + file + "' -f null -");
  return probe;
}

std::string Element(const std::string& id, const std::string& payload, uint64_t payloadSize) {
  std::string size(8, '\0');
  size[0] = 0x01;
  // The default of 0 thus means the payload's own size.
  payloadSize = std::max<uint64_t>(payloadSize, payload.size());
  // The leading 0x01 marks a size field of 8 bytes, which leaves 7 for the number, highest byte
  // first: 5 becomes 01 00 00 00 00 00 00 05.
  for (int i = 0; i < 7; ++i) size[7 - i] = static_cast<char>((payloadSize >> (8 * i)) & 0xFF);
  return id + size + payload;
}

std::string WebmInit(char track) {
  // The Segment's size is marked unknown, so Clusters appended later still belong to it.
  return Element("\x1A\x45\xDF\xA3", Element("\x42\x82", "webm")) +
         std::string("\x18\x53\x80\x67\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 12) +
         Element("\x16\x54\xAE\x6B", Element("\xAE", Element("\xD7", std::string(1, track)) + Element("\x83", "\x01") +
                                                         Element("\x86", "V_VP9")));
}

std::map<std::string, int> PacketCounts(const std::string& file) {
  std::istringstream lines(
      RunCommand("ffprobe -v error -show_entries packet=codec_type,pts -of csv=p=0 '" + file + "'"));
  std::map<std::string, int> counts;
  std::smatch match;
  // A line counts only if it matches in full, so packets with a negative time are passed over.
  for (std::string line; std::getline(lines, line);)
    if (std::regex_match(line, match, std::regex("([a-z]+),([0-9]+|N/A)"))) ++counts[match[1]];
  return counts;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  // The order is whatever the file system gives, so sort before comparing several names.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace tavikon::streams::testing
