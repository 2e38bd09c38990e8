/*
 * Builds one media file from fetched tracks, along one of two paths that BuildFollowed picks by
 * container. MP4 and WebM tracks are each joined into one data file, their segments recorded as
 * appends and moved where the timeline breaks, and the resulting buffers go to BuildStream.
 * MPEG-TS and packed audio are passed as runs of segment files to MuxTransportStreams, which can
 * work while files are still arriving. Both paths watch the same cancel flag and consume the
 * segment files, the first while joining, the second only after success.
 */
#include "follow/FollowBuild.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "follow/ScratchFile.h"
#include "streams/AppendedBytes.h"
#include "streams/Mp4Segments.h"
#include "streams/TsMux.h"
#include "streams/WebmSegments.h"

namespace tavikon::follow {

namespace {

using namespace streams;

// Joining the segments into one file per track is this share of the work.
constexpr double JoinShare = 0.1;

TBuildResult Fail(EBuildStatus status, std::string error) { return {status, {}, std::move(error)}; }

// Adds the whole of `path` to the end of `to`, in the kernel where it can.
bool AppendFile(const std::string& path, TScratchFile& to, std::string& error) {
  int toFile = to.Descriptor();
  int from = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (from < 0) {
    error = "cannot open " + path + ": " + strerror(errno);
    return false;
  }
  bool ok = true;
  ssize_t got = 0;
  // With null offsets the kernel uses and advances the files' own positions, so the read loop
  // below can take over exactly where this one stopped. Zero means the end of the source and keeps
  // that loop from running.
  while ((got = copy_file_range(from, nullptr, toFile, nullptr, size_t{1} << 30, 0)) != 0) {
    if (got > 0 || errno == EINTR) continue;
    // These codes say that the kernel cannot copy between these two files; `ok` stays true and the
    // bytes go through the buffer instead. Any other error fails the append.
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) ok = false;
    break;
  }
  char buffer[1 << 16];
  while (ok && got != 0 && (got = read(from, buffer, sizeof buffer)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    ok = got > 0 && to.Write(buffer, static_cast<size_t>(got), error);
  }
  // Filled in only when nothing more exact is there, for a failed copy or read whose errno is
  // still current.
  if (!ok && error.empty()) error = "cannot copy " + path + ": " + strerror(errno);
  close(from);
  return ok;
}

// One track's init segments and media segments joined into one data file,
// an append each, as a page would have appended them.
class TJoinedTrack {
 public:
  TJoinedTrack(const TFetchedTrack& track, const std::string& folder)
      : FTrack(track), FPath(folder + (track.Audio ? "/joined-audio" : "/joined-video")) {}
  // Buffer() hands out only the path of the joined file, so this object has to outlive every
  // reader of that file.
  ~TJoinedTrack() { unlink(FPath.c_str()); }

  // A cancel ends the loop without an error and can still return true, so the caller must look at
  // `cancel` before using the result.
  bool Join(const std::atomic<bool>& cancel, const std::function<void()>& joinedOne, std::string& error) {
    TScratchFile file;
    if (!file.Create(FPath, error)) return false;
    bool ok = true;
    std::optional<uint32_t> currentInit;
    std::map<size_t, TRecordedAppend> initAppends;  // an init segment is written once and appended again from there
    for (size_t i = 0; ok && i < FTrack.Segments.size() && !cancel; ++i) {
      const TFetchedSegment& segment = FTrack.Segments[i];
      // An init segment is appended only when the index changes. For indexes 0, 0, 1, 0 the
      // appends are init 0, init 1 and init 0 again, the last pointing at the bytes written the
      // first time.
      if (segment.Init && segment.Init != currentInit && *segment.Init < FTrack.InitFiles.size()) {
        auto known = initAppends.find(*segment.Init);
        if (known == initAppends.end()) {
          uint64_t before = file.Written();
          ok = AppendFile(FTrack.InitFiles[*segment.Init], file, error);
          known = initAppends.emplace(*segment.Init, TRecordedAppend{before, file.Written() - before}).first;
        }
        Add(known->second, i);
        currentInit = segment.Init;
      }
      uint64_t before = file.Written();
      const std::string segmentFile = FTrack.SegmentFile(i);
      ok = ok && AppendFile(segmentFile, file, error);
      // Removed right after joining, so the disk does not have to hold all segments twice.
      unlink(segmentFile.c_str());
      Add({before, file.Written() - before}, i);
      joinedOne();
    }
    return ok && file.Close(error);
  }

  // Where a discontinuity starts a new timeline, the segments after it are
  // moved (by their appends' timestampOffset) to follow on from the
  // segments before: to where the presentation's own times put them, or
  // later, so that they never start inside what came before. The first run
  // keeps the times its bytes give it, so audio and video stay together.
  void PlaceRuns(const std::atomic<bool>& cancel) {
    bool discontinuous = false;
    // Starts at 1, since a discontinuity on the first segment has nothing before it to follow.
    for (size_t i = 1; i < FTrack.Segments.size(); ++i) discontinuous = discontinuous || FTrack.Segments[i].Discontinuity;
    if (!discontinuous) return;
    TAppendedBytes bytes;
    std::string error;
    // When the joined file cannot be opened or parsed, the appends keep the offsets they have and
    // the build goes on.
    if (!bytes.Open(FPath, FBuffer.Appends, error)) return;
    TParsedStream parsed;
    bool mp4 = FTrack.Container == EContainer::Mp4;
    if (!(mp4 ? ReadMp4Segments(bytes, cancel, parsed) : ReadWebmSegments(bytes, cancel, parsed))) return;
    // The span of media the bytes of each fetched segment give.
    struct TSpan {
      double Start = 0, End = 0;
    };
    std::map<size_t, TSpan> own;
    for (const TMediaSegment& media : parsed.Segments) {
      if (media.Append >= bytes.AppendCount()) continue;
      for (uint32_t f = 0; f < media.TimeCount; ++f) {
        const TTimeField& field = parsed.Time(media, f);
        double start = double(field.Value) * parsed.SecondsPerUnit(media, field);
        // A new span begins at this first time rather than at 0, so the minimum and maximum below
        // cover only times really found.
        auto [span, first] = own.try_emplace(FSegmentOfAppend[media.Append], TSpan{start, start});
        span->second.Start = std::min(span->second.Start, start);
        span->second.End = std::max(span->second.End, start + field.Duration);
      }
    }
    double offset = 0, presentedEnd = 0;
    bool anchored = false;
    double firstOwn = 0, firstPlanned = 0;
    for (size_t i = 0; i < FTrack.Segments.size(); ++i) {
      auto span = own.find(i);
      if (span != own.end() && (!anchored || FTrack.Segments[i].Discontinuity)) {
        if (!anchored) {
          firstOwn = span->second.Start;
          firstPlanned = FTrack.Segments[i].Start;
          anchored = true;
        }
        // Say the first run's bytes start at 10 and its planned start is 0: its offset is 0. A
        // second run planned at 60 whose bytes start at 0 belongs at 10 + 60 = 70. If the media
        // before it ends at 70.5, it is placed there instead, with offset 70.5.
        double planned = firstOwn + (FTrack.Segments[i].Start - firstPlanned);
        offset = (i == 0 ? planned : std::max(planned, presentedEnd)) - span->second.Start;
      }
      // Measured with the offset applied, so a later run is compared with where the media ends up
      // and not with the times in its bytes.
      if (span != own.end()) presentedEnd = std::max(presentedEnd, span->second.End + offset);
      for (size_t append : FAppendsOfSegment[i]) FBuffer.Appends[append].TimestampOffset = offset;
    }
  }

  TRecordedBuffer Buffer() const {
    TRecordedBuffer buffer = FBuffer;
    buffer.DataFile = FPath;
    bool mp4 = FTrack.Container == EContainer::Mp4;
    buffer.MimeType = std::string(FTrack.Audio ? "audio/" : "video/") + (mp4 ? "mp4" : "webm");
    return buffer;
  }

 private:
  void Add(TRecordedAppend append, size_t segment) {
    if (append.Size == 0) return;
    // Segments arrive in rising order, so this never shrinks the list; a segment skipped for
    // having no bytes gets an empty entry. The two lists map segment to appends and append to
    // segment, and must grow together.
    FAppendsOfSegment.resize(segment + 1);
    FAppendsOfSegment[segment].push_back(FBuffer.Appends.size());
    FSegmentOfAppend.push_back(segment);
    FBuffer.Appends.push_back(append);
  }

  const TFetchedTrack& FTrack;
  std::string FPath;
  TRecordedBuffer FBuffer;
  std::vector<std::vector<size_t>> FAppendsOfSegment;
  std::vector<size_t> FSegmentOfAppend;
};

TBuildResult BuildFromFragments(const std::vector<TFetchedTrack>& tracks, const std::string& folder,
                                const std::function<void(double)>& progress, const std::atomic<bool>& cancel) {
  size_t total = 0, joined = 0;
  for (const TFetchedTrack& track : tracks) total += track.Segments.size();
  auto joinedOne = [&] {
    // Joining fills the first tenth: 5 of 10 segments report 0.05.
    if (progress && total) progress(JoinShare * static_cast<double>(++joined) / static_cast<double>(total));
  };
  std::vector<std::unique_ptr<TJoinedTrack>> joinedTracks;
  std::vector<TRecordedBuffer> buffers;
  for (const TFetchedTrack& track : tracks) {
    auto joinedTrack = std::make_unique<TJoinedTrack>(track, folder);
    std::string error;
    if (!joinedTrack->Join(cancel, joinedOne, error)) return Fail(EBuildStatus::Failed, error);
    if (cancel) return Fail(EBuildStatus::Cancelled, "cancelled");
    joinedTrack->PlaceRuns(cancel);
    buffers.push_back(joinedTrack->Buffer());
    // Kept until BuildStream has returned, because destroying a joined track deletes the file its
    // buffer names.
    joinedTracks.push_back(std::move(joinedTrack));
  }
  // The build's own share is mapped onto the remaining nine tenths, so 0.5 is reported as 0.55.
  return BuildStream(
      buffers, folder, [&](double share) { if (progress) progress(JoinShare + (1 - JoinShare) * share); }, cancel);
}

// The transport stream (or packed audio) segments of a track in runs, a new run at each discontinuity.
TTsInput TsInputOf(const TFetchedTrack& track, bool separateAudio) {
  TTsInput input;
  input.PackedAudio = track.Container == EContainer::PackedAudio;
  input.TakeVideo = !track.Audio;
  // When a separate audio track exists, sound inside the video track is left out, so the result
  // does not take audio from both.
  input.TakeAudio = track.Audio || !separateAudio;
  for (size_t i = 0; i < track.Segments.size(); ++i) {
    const TFetchedSegment& segment = track.Segments[i];
    // The first segment opens a run even without a discontinuity, and each run carries the planned
    // start of its first segment.
    if (input.Runs.empty() || segment.Discontinuity) input.Runs.push_back({segment.Start, {}});
    input.Runs.back().Files.push_back(track.SegmentFile(i));
  }
  return input;
}

TBuildResult BuildFromTransportStreams(const std::vector<TFetchedTrack>& tracks, const std::string& folder,
                                       const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                                       const TSegmentWait& waitFor) {
  bool separateAudio = false;
  for (const TFetchedTrack& track : tracks) separateAudio = separateAudio || track.Audio;
  std::vector<TTsInput> inputs;
  for (const TFetchedTrack& track : tracks) inputs.push_back(TsInputOf(track, separateAudio));
  std::string partial = folder + "/followed.part";
  std::string error;
  {
    // Only creates the empty file and closes it; the muxer is given the path.
    TScratchFile made;
    if (!made.Create(partial, error) || !made.Close(error)) return Fail(EBuildStatus::Failed, error);
  }
  TTsMuxResult muxed = MuxTransportStreams(inputs, partial, progress, cancel, waitFor);
  // What a build that did not end leaves goes at once: a follow stopped
  // midway builds again, over the segments it has, in the same folder.
  if (muxed.Cancelled || cancel || !muxed.Ok) unlink(partial.c_str());
  // Cancellation is tested before failure, so a mux cut short by the user is not reported as an
  // error.
  if (muxed.Cancelled || cancel) return Fail(EBuildStatus::Cancelled, "cancelled");
  if (!muxed.Ok) return Fail(EBuildStatus::Failed, muxed.Error);
  TBuildResult result;
  // The container is known only after muxing, which is why the output is written under a neutral
  // name first.
  result.Stream.Extension = ExtensionOf(muxed.Container);
  result.Stream.File = folder + "/followed." + result.Stream.Extension;
  // link fails when the name is already taken, where rename would silently replace that file.
  if (link(partial.c_str(), result.Stream.File.c_str()) != 0)
    return Fail(EBuildStatus::Failed, "cannot name " + result.Stream.File + ": " + strerror(errno));
  unlink(partial.c_str());
  // The segments go only once the result has its final name; until then a cancelled or failed
  // build can be repeated from them.
  for (const TFetchedTrack& track : tracks)
    for (size_t i = 0; i < track.Segments.size(); ++i) unlink(track.SegmentFile(i).c_str());
  result.Status = EBuildStatus::Ok;
  result.Stream.ContentType = ContentTypeOf(muxed.Container, muxed.HasVideo);
  result.Stream.DurationSeconds = muxed.DurationSeconds;
  return result;
}

}  // namespace

// One track of another container is enough for false, and so is an empty list.
bool BuildsWhileFetching(const std::vector<EContainer>& containers) {
  bool transport = !containers.empty();
  for (EContainer container : containers)
    transport = transport && (container == EContainer::Ts || container == EContainer::PackedAudio);
  return transport;
}

TBuildResult BuildFollowed(const std::vector<TFetchedTrack>& tracks, const std::string& folder,
                           const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                           const TSegmentWait& waitFor) {
  bool fragments = true;
  std::vector<EContainer> containers;
  for (const TFetchedTrack& track : tracks) {
    fragments = fragments && (track.Container == EContainer::Mp4 || track.Container == EContainer::Webm);
    containers.push_back(track.Container);
  }
  // Must come before the fragment test: with no tracks the loop leaves `fragments` true.
  if (tracks.empty()) return Fail(EBuildStatus::Empty, "the presentation has no segments");
  if (fragments) return BuildFromFragments(tracks, folder, progress, cancel);
  // A mix such as MP4 video with MPEG-TS audio passes neither test and ends as Unsupported. Only
  // this path receives `waitFor`; fragments have to be fetched completely before the call.
  if (BuildsWhileFetching(containers)) return BuildFromTransportStreams(tracks, folder, progress, cancel, waitFor);
  return Fail(EBuildStatus::Unsupported, "its segments are of a kind the program does not build from");
}

}  // namespace tavikon::follow
