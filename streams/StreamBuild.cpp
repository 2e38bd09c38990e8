#include "streams/StreamBuild.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "streams/Codecs.h"
#include "streams/Mp4Segments.h"
#include "streams/SegmentOrder.h"
#include "streams/StreamMux.h"
#include "streams/WebmSegments.h"

namespace tavikon {
namespace {

using namespace streams;

// Reading the segments is this share of the work; muxing is the rest.
constexpr double ReadShare = 0.1;

TBuildResult Fail(EBuildStatus status, std::string error) {
  TBuildResult result;
  result.Status = status;
  result.Error = std::move(error);
  return result;
}

EStreamFormat FormatOf(const TRecordedBuffer& buffer, const TAppendedBytes& bytes) {
  std::string start = bytes.Read(0, 16);
  if (LooksLikeMp4(start)) return EStreamFormat::Mp4;
  if (LooksLikeWebm(start)) return EStreamFormat::Webm;
  // The first append may have been cut (a recording that started late): the
  // type the page declared decides.
  if (buffer.MimeType.find("/mp4") != std::string::npos) return EStreamFormat::Mp4;
  if (buffer.MimeType.find("/webm") != std::string::npos) return EStreamFormat::Webm;
  return EStreamFormat::Unknown;
}

// One recorded buffer, read into its segments.
struct TReadBuffer {
  TAppendedBytes Bytes;
  TParsedStream Parsed;
};

// The output file is written under a temporary name of its own and gets its
// final name only when whole; on failure nothing is left.
class TOutputFile {
 public:
  ~TOutputFile() {
    if (!FTemporary.empty()) unlink(FTemporary.c_str());
  }

  bool Create(const std::string& folder, std::string& error) {
    std::string pattern = folder + "/.stream-XXXXXX.part";
    int file = mkstemps(pattern.data(), 5);
    if (file < 0) {
      error = "cannot create a file in " + folder + ": " + strerror(errno);
      return false;
    }
    close(file);  // mkstemps made it 0600; the muxer's filesink writes into it
    FTemporary = pattern;
    return true;
  }

  const std::string& Temporary() const { return FTemporary; }

  // Gives the whole file its final name beside it, never over a file that is there.
  bool Commit(const std::string& folder, const std::string& extension, std::string& final, std::string& error) {
    std::string stem = FTemporary.substr(folder.size() + 2, FTemporary.size() - folder.size() - 2 - 5);
    for (int attempt = 0; attempt < 100; ++attempt) {
      final = folder + "/" + stem + (attempt ? "-" + std::to_string(attempt) : "") + "." + extension;
      if (link(FTemporary.c_str(), final.c_str()) == 0) {
        unlink(FTemporary.c_str());
        FTemporary.clear();
        return true;
      }
      if (errno != EEXIST) break;
    }
    error = "cannot name " + final + ": " + strerror(errno);
    return false;
  }

 private:
  std::string FTemporary;
};

}  // namespace

TBuildResult BuildStream(const std::vector<TRecordedBuffer>& buffers, const std::string& outputFolder,
                         const std::function<void(double)>& progress, const std::atomic<bool>& cancel) {
  auto report = [&](double share) {
    if (progress) progress(share);
  };
  std::vector<std::unique_ptr<TReadBuffer>> read;
  for (size_t i = 0; i < buffers.size(); ++i) {
    auto buffer = std::make_unique<TReadBuffer>();
    std::string error;
    if (!buffer->Bytes.Open(buffers[i].DataFile, buffers[i].Appends, error)) return Fail(EBuildStatus::Failed, error);
    if (buffer->Bytes.Size() == 0) continue;
    EStreamFormat format = FormatOf(buffers[i], buffer->Bytes);
    if (format == EStreamFormat::Unknown)
      return Fail(EBuildStatus::Unsupported, "no MP4 or WebM segments in a " + buffers[i].MimeType + " buffer");
    bool done = format == EStreamFormat::Mp4 ? ReadMp4Segments(buffer->Bytes, cancel, buffer->Parsed)
                                             : ReadWebmSegments(buffer->Bytes, cancel, buffer->Parsed);
    if (!done) return Fail(EBuildStatus::Cancelled, "cancelled");
    if (buffer->Parsed.Encrypted) return Fail(EBuildStatus::Unsupported, "the stream is encrypted");
    read.push_back(std::move(buffer));
    report(ReadShare * static_cast<double>(i + 1) / static_cast<double>(buffers.size()));
  }

  // All buffers' held times, in one timeline, so audio stays with its
  // picture; the file starts at the earliest time the page presented.
  std::vector<TStreamPlan> plans;
  std::vector<TTimeRange> held;
  for (const auto& buffer : read) {
    plans.push_back(PlanStream(buffer->Parsed, buffer->Bytes));
    AddHeld(plans.back(), held);
  }
  TTimeline timeline(std::move(held));
  std::vector<TMuxInput> inputs;
  std::vector<TTrack> tracks;
  for (size_t i = 0; i < read.size(); ++i) {
    TMuxInput input;
    input.Format = read[i]->Parsed.Format;
    input.Bytes = &read[i]->Bytes;
    input.Stream = OrderSegments(read[i]->Parsed, read[i]->Bytes, std::move(plans[i]), timeline);
    read[i]->Parsed = TParsedStream();  // the ordered stream holds what the muxing needs
    if (input.Stream.SegmentCount == 0) continue;
    tracks.insert(tracks.end(), input.Stream.Tracks.begin(), input.Stream.Tracks.end());
    inputs.push_back(std::move(input));
  }
  if (inputs.empty()) return Fail(EBuildStatus::Empty, "no media segment was appended");
  EContainer container = ChooseContainer(tracks);
  if (container == EContainer::None) return Fail(EBuildStatus::Unsupported, "no container holds these codecs");
  bool hasVideo = false;
  for (const TTrack& track : tracks) hasVideo = hasVideo || track.Kind == ETrackKind::Video;

  TOutputFile output;
  std::string error;
  if (!output.Create(outputFolder, error)) return Fail(EBuildStatus::Failed, error);
  auto muxProgress = [&](double share) { report(ReadShare + (1 - ReadShare) * share); };
  TMuxResult muxed = MuxStreams(inputs, container, output.Temporary(), muxProgress, cancel);
  if (muxed.Cancelled || cancel) return Fail(EBuildStatus::Cancelled, "cancelled");
  if (!muxed.Ok) return Fail(EBuildStatus::Failed, muxed.Error);

  TBuildResult result;
  if (!output.Commit(outputFolder, ExtensionOf(container), result.Stream.File, error))
    return Fail(EBuildStatus::Failed, error);
  result.Status = EBuildStatus::Ok;
  result.Stream.Extension = ExtensionOf(container);
  result.Stream.ContentType = ContentTypeOf(container, hasVideo);
  result.Stream.DurationSeconds = muxed.DurationSeconds;
  result.Stream.Held = timeline.Held();
  report(1);
  return result;
}

}  // namespace tavikon
