#include "follow/FollowFetch.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <deque>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "follow/FollowBuild.h"
#include "follow/FollowRequests.h"
#include "follow/FollowSize.h"
#include "manifests/ManifestFollow.h"
#include "follow/ScratchFile.h"
#include "follow/SegmentGate.h"
#include "follow/SegmentSink.h"
#include "follow/ServerSlots.h"

namespace tavikon::follow {

namespace {

constexpr uint64_t MaxDocumentBytes = 16u << 20;
constexpr uint64_t MaxKeyBytes = 64;
// Requests of one follow at once over all its servers.
constexpr unsigned MaxRunning = 8;
// Fresh fetches of one track's playlist, and documents in all: a server
// that answers every segment with 403 does not keep the follow going.
constexpr unsigned MaxRefreshes = 16;
constexpr unsigned MaxDocuments = 256;
// Pump passes over at most this many waiting jobs in a row that cannot start
// (their servers' slots are taken): the queue is in time order, so what can
// start lies near its front.
constexpr unsigned MaxPassedOver = 256;
// Fetching is this share of the whole work; building the rest.
constexpr double FetchShare = 0.9;
constexpr auto ProgressInterval = std::chrono::milliseconds(250);

enum class ETrack : uint8_t { Video = 0, Audio = 1 };
enum class EJob : uint8_t { Document, Key, Init, Segment };

// One per segment, so it holds no URL: the plan makes it when the request is made.
struct TJob {
  uint64_t Received = 0;  // bytes of its running try
  // Init, Segment: its place in the track's plan; Key: the index of the key's URL in the track's plan;
  // Document: its place in the follow's documents.
  uint32_t Index = 0;
  uint16_t Playlist = 0;  // which fetch of its track's playlist gave the URL of its running try
  EJob Kind = EJob::Segment;
  ETrack Track = ETrack::Video;
  uint8_t Tries = 0;
  bool Refreshed = false;  // its playlist has been fetched again for it once
};
static_assert(sizeof(TJob) <= 24);

TJob MediaJob(EJob kind, ETrack track, size_t index) {
  TJob job;
  job.Kind = kind;
  job.Track = track;
  job.Index = static_cast<uint32_t>(index);
  return job;
}

const char* TrackName(ETrack track) { return track == ETrack::Audio ? "audio" : "video"; }

}  // namespace

class TManifestFollower::TRun {
 public:
  TRun(std::string manifestUrl, std::string manifestBody, std::string contentType, TFollowRequestContext context,
       TCookieLookup cookies, TFollowLimits limits, std::string folder,
       std::function<void(const TFollowProgress&)> progress, std::function<void(TFollowResult)> done)
      : FManifestUrl(std::move(manifestUrl)),
        FManifestBody(std::move(manifestBody)),
        FContentType(std::move(contentType)),
        FLimits(limits),
        FFolder(std::move(folder)),
        FProgress(std::move(progress)),
        FDone(std::move(done)),
        FRequests(std::make_unique<TFollowRequests>(std::move(context), std::move(cookies), limits.StallSeconds,
                                                    limits.CrawlSeconds)),
        // Woken from the main loop, and only while the slots are there.
        FSlots(limits.PerHost, limits.Connections, [this] { Pump(); }),
        FContext(g_main_context_ref_thread_default()),
        FDisk(limits.SpareBytes) {}

  ~TRun() {
    FAlive.reset();
    FCancel = true;
    if (FGate) FGate->Close();
    FRequests.reset();
    if (FWorker.joinable()) FWorker.join();
    for (guint timer : FTimers) g_source_remove(timer);
    if (FIdleTimer) g_source_remove(FIdleTimer);
    RemoveFolder(FFolder);
    g_main_context_unref(FContext);
  }

  void Start() {
    std::string error;
    if (!MakePrivateFolder(FFolder, error)) return Fail(error);
    WatchProgress();
    Read([url = std::move(FManifestUrl), body = std::move(FManifestBody), type = std::move(FContentType)](
             std::shared_ptr<TManifestFollow>& follow) mutable {
      follow = std::make_shared<TManifestFollow>(std::move(url), std::move(body), std::move(type));
    });
  }

 private:
  using TReadStep = std::function<void(std::shared_ptr<TManifestFollow>&)>;

  std::string FManifestUrl, FManifestBody, FContentType;  // until the reading starts
  // The manifest's reading. While a step of it runs on its thread (FReading), nothing here touches
  // it: no job starts, since a job's URL comes from the plan.
  std::shared_ptr<TManifestFollow> FFollow;
  bool FReading = false;
  std::deque<TReadStep> FReadSteps;  // waiting for the one that runs
  std::string FPlaylistUrl[2];       // of each track, once the plan is there
  std::vector<TJob> FMediaJobs;      // what the reading that ended with the plan made of it
  TFollowLimits FLimits;
  std::string FFolder;
  std::function<void(const TFollowProgress&)> FProgress;
  std::function<void(TFollowResult)> FDone;
  std::unique_ptr<TFollowRequests> FRequests;
  TServerSlots FSlots;
  GMainContext* FContext;
  TDiskWatch FDisk;
  std::shared_ptr<TRun*> FAlive = std::make_shared<TRun*>(this);
  std::atomic<bool> FCancel{false};
  std::thread FWorker;
  std::shared_ptr<TSegmentGate> FGate;  // set when the build runs beside the fetch
  std::vector<guint> FTimers;
  guint FIdleTimer = 0;
  std::chrono::steady_clock::time_point FLastActivity{};  // a byte received or a segment finished

  bool FEnded = false;
  bool FFetchingSegments = false;
  // Stopped to keep what was fetched (Keep): nothing more is fetched, and
  // the build of the whole segments from the start runs once nothing else does.
  bool FKeeping = false;
  bool FKeptBuild = false;
  bool FKeptForDisk = false;
  std::string FKeptWhy;
  // Of each track, by their place in its plan: which segments and init
  // segments are whole on disk.
  std::vector<bool> FWhole[2], FInitWhole[2];
  std::vector<TJob> FJobs;
  std::deque<uint32_t> FQueue;  // jobs waiting, first to start first
  unsigned FRunning = 0;
  bool FQueueGrew = false;  // a job was put before those Pump has passed
  std::vector<TResource> FDocumentsWanted;  // asked for and not yet given
  std::vector<TResource> FDocumentResources;  // of the document jobs, by their Index
  unsigned FDocuments = 0;
  std::map<std::pair<ETrack, uint32_t>, std::optional<TAesKey>> FKeys;  // by key URL; empty while it is fetched
  unsigned FRefreshes[2] = {0, 0};
  bool FRefreshing[2] = {false, false};
  unsigned FPlaylist[2] = {0, 0};  // how many fresh playlists each track has had
  std::vector<size_t> FWaitingForRefresh[2];
  size_t FFetched = 0, FToFetch = 0;
  uint64_t FBytesDone = 0, FBytesExpected = 0;
  double FBuildShare = 0;
  std::chrono::steady_clock::time_point FLastProgress{};

  const TTrackPlan* PlanOf(ETrack track) const {
    const TPresentation& plan = FFollow->Plan();
    if (track == ETrack::Video) return &plan.Video;
    return plan.Audio ? &*plan.Audio : nullptr;
  }

  std::string Describe(const TJob& job) const {
    switch (job.Kind) {
      case EJob::Document: return "a playlist";
      case EJob::Key: return "a segment key";
      case EJob::Init: return std::string("the ") + TrackName(job.Track) + " initialisation segment";
      case EJob::Segment: break;
    }
    return "segment " + std::to_string(job.Index + 1) + " of the " + TrackName(job.Track);
  }

  // Runs `step` on the main loop later, if the follow is still there.
  void Post(std::weak_ptr<TRun*> alive, std::function<void(TRun&)> step) { PostTo(FContext, std::move(alive), std::move(step)); }

  static void PostTo(GMainContext* context, std::weak_ptr<TRun*> alive, std::function<void(TRun&)> step) {
    struct TPosted {
      std::weak_ptr<TRun*> Alive;
      std::function<void(TRun&)> Step;
    };
    GSource* source = g_idle_source_new();
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          auto* posted = static_cast<TPosted*>(data);
          if (std::shared_ptr<TRun*> alive = posted->Alive.lock()) posted->Step(**alive);
          return G_SOURCE_REMOVE;
        },
        new TPosted{std::move(alive), std::move(step)}, [](gpointer data) { delete static_cast<TPosted*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
  }

  // Ends the follow when nothing moves for the idle time, whatever its
  // requests' own rules say: retries of requests that each stall or crawl
  // could otherwise keep it for an hour. Watched until the fetching is done.
  void WatchProgress() {
    FLastActivity = std::chrono::steady_clock::now();
    guint interval = std::clamp(FLimits.IdleSeconds * 1000 / 4, 100u, 5000u);
    FIdleTimer = g_timeout_add(interval, [](gpointer data) -> gboolean {
      auto& run = *static_cast<TRun*>(data);
      if (run.FEnded || run.FKeeping || (run.FFetchingSegments && run.FFetched == run.FToFetch)) {
        run.FIdleTimer = 0;
        return G_SOURCE_REMOVE;
      }
      if (std::chrono::steady_clock::now() - run.FLastActivity < std::chrono::seconds(run.FLimits.IdleSeconds))
        return G_SOURCE_CONTINUE;
      run.FIdleTimer = 0;
      unsigned seconds = run.FLimits.IdleSeconds;
      run.Fail(seconds % 60 == 0 ? "no progress for " + std::to_string(seconds / 60) + " minutes"
                                 : "no progress for " + std::to_string(seconds) + " seconds");
      return G_SOURCE_REMOVE;
    }, this);
  }

  void Moved() { FLastActivity = std::chrono::steady_clock::now(); }

  // A step of the manifest's reading (its parsing and the plan's making), which may take as long as
  // the manifest makes it: it runs on a thread of its own, one step at a time, and the main loop
  // goes on. The thread is not waited for: a follow that ends meanwhile leaves it to finish alone
  // with what it holds, and what it posts back finds no follow.
  void Read(TReadStep step) {
    FReadSteps.push_back(std::move(step));
    if (!FReading) ReadNext();
  }

  void ReadNext() {
    if (FReadSteps.empty() || FEnded) return;
    FReading = true;
    TReadStep step = std::move(FReadSteps.front());
    FReadSteps.pop_front();
    GMainContext* context = g_main_context_ref(FContext);
    std::thread([context, alive = std::weak_ptr<TRun*>(FAlive), follow = FFollow, step = std::move(step),
                 order = !FFetchingSegments]() mutable {
      step(follow);
      std::vector<TJob> media;
      if (order && follow && follow->Done()) media = MediaJobs(follow->Plan());
      PostTo(context, alive, [follow = std::move(follow), media = std::move(media)](TRun& run) mutable {
        run.FFollow = std::move(follow);
        run.FMediaJobs = std::move(media);
        run.FReading = false;
        if (!run.FReadSteps.empty()) return run.ReadNext();
        run.NextDocuments();
      });
      g_main_context_unref(context);
    }).detach();
  }

  void Fail(const std::string& why) {
    TFollowResult result;
    result.Error = why;
    std::replace(result.Error.begin(), result.Error.end(), '\n', ' ');  // one line, whatever a library said
    End(std::move(result));
  }

  // Ends the follow: what runs stops, and `done` is told on the main loop.
  void End(TFollowResult result) {
    if (FEnded) return;
    FEnded = true;
    FCancel = !result.Ok;
    if (FGate) FGate->Close();
    Post(FAlive, [result = std::move(result)](TRun& run) mutable {
      run.FRequests.reset();
      run.FSlots.GiveAll();
      if (run.FWorker.joinable()) run.FWorker.join();
      std::function<void(TFollowResult)> done = std::move(run.FDone);
      done(std::move(result));  // the last thing: it may end the follower
    });
  }

  void Report(bool now) {
    auto time = std::chrono::steady_clock::now();
    if (!FProgress || (!now && time - FLastProgress < ProgressInterval)) return;
    FLastProgress = time;
    TFollowProgress progress;
    progress.BytesDone = FBytesDone;
    progress.BytesExpected = FBytesExpected;
    double fetched = FToFetch ? static_cast<double>(FFetched) / static_cast<double>(FToFetch) : 0;
    progress.Fraction = FetchShare * fetched + (1 - FetchShare) * FBuildShare;
    FProgress(progress);
  }

  // The documents the manifest still needs; once it has them all, the segments.
  void NextDocuments() {
    if (FEnded || FReading || FKeeping) return;
    if (FFollow->Failed()) return Fail(FFollow->Why());
    for (const TDocumentRequest& wanted : FFollow->Wanted()) {
      if (std::find(FDocumentsWanted.begin(), FDocumentsWanted.end(), wanted.Resource) != FDocumentsWanted.end())
        continue;
      if (++FDocuments > MaxDocuments) return Fail("the manifest asks for too many documents");
      FDocumentsWanted.push_back(wanted.Resource);
      TJob job;
      job.Kind = EJob::Document;
      job.Index = static_cast<uint32_t>(FDocumentResources.size());
      FDocumentResources.push_back(wanted.Resource);
      FJobs.push_back(job);
      FQueue.push_front(FJobs.size() - 1);
    }
    if (!FDocumentsWanted.empty()) return Pump();
    if (!FFollow->Done()) return Fail("the manifest could not be read");
    if (!FFetchingSegments) return StartSegments();
    for (int track = 0; track < 2; ++track) {
      if (!FRefreshing[track]) continue;
      FRefreshing[track] = false;
      ++FPlaylist[track];
      for (size_t id : FWaitingForRefresh[track]) FQueue.push_front(id);
      FWaitingForRefresh[track].clear();
    }
    Pump();
  }

  void StartSegments() {
    const TPresentation& plan = FFollow->Plan();
    if (plan.Video.Segments.empty()) return Fail("the manifest lists no segments");
    FBytesExpected = EstimatedBytes(plan);
    // A presentation larger than the disk can spare is followed all the
    // same, as far as the disk allows: its start, whole, is more than the
    // few seconds the page's player buffered.
    if (FLimits.ByDisk && FLimits.MaxBytes == 0) return Fail("the disk is nearly full");
    if (!FLimits.ByDisk && FBytesExpected > FLimits.MaxBytes)
      return Fail("it would take about " + std::to_string(FBytesExpected >> 20) + " MiB, more than the follow's limit of " +
                  std::to_string(FLimits.MaxBytes >> 20) + " MiB");
    FFetchingSegments = true;
    for (ETrack track : {ETrack::Video, ETrack::Audio})
      if (const TTrackPlan* trackPlan = PlanOf(track)) {
        FPlaylistUrl[static_cast<int>(track)] = trackPlan->PlaylistUrl;
        FWhole[static_cast<int>(track)].assign(trackPlan->Segments.size(), false);
        FInitWhole[static_cast<int>(track)].assign(trackPlan->Inits.size(), false);
      }
    // The reading made the media jobs in order; the plan's reading ends there.
    std::vector<TJob> media = std::move(FMediaJobs);
    if (media.empty()) media = MediaJobs(plan);
    if (FJobs.empty()) {
      FJobs = std::move(media);
    } else {
      FJobs.insert(FJobs.end(), media.begin(), media.end());
      std::vector<TJob>().swap(media);
    }
    for (size_t id = 0; id < FJobs.size(); ++id)
      if (FJobs[id].Kind == EJob::Init || FJobs[id].Kind == EJob::Segment) {
        FQueue.push_back(id);
        ++FToFetch;
      }
    Report(true);
    // Transport streams are built as their segments arrive, in the order
    // they are fetched; other segments once all are there.
    std::vector<EContainer> containers;
    for (ETrack track : {ETrack::Video, ETrack::Audio})
      if (const TTrackPlan* trackPlan = PlanOf(track)) containers.push_back(trackPlan->Container);
    if (BuildsWhileFetching(containers)) {
      FGate = std::make_shared<TSegmentGate>();
      Build();
    }
    Pump();
  }

  // What a job fetches, its URL made now.
  // The jobs of a plan's media: init segments first, then the tracks'
  // segments side by side in time, merged as they come when each track is
  // in time order, as tracks are. A plan may have MaxSegments a track: this
  // runs where the plan is read, off the main loop.
  static std::vector<TJob> MediaJobs(const TPresentation& plan) {
    const auto trackOf = [&](ETrack track) -> const TTrackPlan* {
      return track == ETrack::Video ? &plan.Video : plan.Audio ? &*plan.Audio : nullptr;
    };
    std::vector<TJob> jobs;
    size_t count = 0;
    for (ETrack track : {ETrack::Video, ETrack::Audio})
      if (const TTrackPlan* trackPlan = trackOf(track)) count += trackPlan->Inits.size() + trackPlan->Segments.size();
    jobs.reserve(count);
    for (ETrack track : {ETrack::Video, ETrack::Audio})
      if (const TTrackPlan* trackPlan = trackOf(track))
        for (size_t i = 0; i < trackPlan->Inits.size(); ++i) jobs.push_back(MediaJob(EJob::Init, track, i));
    const size_t first = jobs.size();
    const auto earlier = [&](const TJob& a, const TJob& b) {
      return trackOf(a.Track)->Segments[a.Index].Start < trackOf(b.Track)->Segments[b.Index].Start;
    };
    for (ETrack track : {ETrack::Video, ETrack::Audio})
      if (const TTrackPlan* trackPlan = trackOf(track))
        for (size_t i = 0; i < trackPlan->Segments.size(); ++i) jobs.push_back(MediaJob(EJob::Segment, track, i));
    const auto video = jobs.begin() + static_cast<ptrdiff_t>(first);
    const auto audio = video + static_cast<ptrdiff_t>(plan.Video.Segments.size());
    if (std::is_sorted(video, audio, earlier) && std::is_sorted(audio, jobs.end(), earlier))
      std::inplace_merge(video, audio, jobs.end(), earlier);
    else
      std::stable_sort(video, jobs.end(), earlier);
    return jobs;
  }

  TResource ResourceOf(const TJob& job) const {
    if (job.Kind == EJob::Document) return FDocumentResources[job.Index];
    const TTrackPlan& plan = *PlanOf(job.Track);
    if (job.Kind == EJob::Key) return {plan.KeyUrl(job.Index), std::nullopt};
    return job.Kind == EJob::Init ? plan.InitResource(job.Index) : plan.SegmentResource(job.Index);
  }

  std::string FileOf(const TJob& job) const {
    return FFolder + "/" + (job.Track == ETrack::Audio ? "a" : "v") + (job.Kind == EJob::Init ? "-init-" : "-") +
           std::to_string(job.Index);
  }

  // The key a segment is decrypted with: known (or none needed), or being fetched.
  bool KeyFor(const TJob& job, std::optional<TAesKey>& key) {
    key.reset();
    if (job.Kind != EJob::Segment) return true;
    const TKey segmentKey = PlanOf(job.Track)->KeyOf(job.Index);
    if (!segmentKey.Aes128) return true;
    auto known = FKeys.find({job.Track, segmentKey.UrlIndex});
    if (known == FKeys.end()) {
      FKeys.emplace(std::pair{job.Track, segmentKey.UrlIndex}, std::nullopt);
      TJob fetch = MediaJob(EJob::Key, job.Track, segmentKey.UrlIndex);
      FJobs.push_back(fetch);
      FQueue.push_front(FJobs.size() - 1);
      FQueueGrew = true;
      return false;
    }
    if (!known->second) return false;
    key = known->second;
    key->Iv = segmentKey.Iv;
    return true;
  }

  // Starts what may start: in queue order, within each server's slots.
  void Pump() {
    if (FReading || FKeeping) return;  // the plan is being read; NextDocuments pumps once it is back
    bool started = true;
    while ((started || FQueueGrew) && !FEnded) {
      started = FQueueGrew = false;
      unsigned passed = 0;
      for (size_t at = 0; at < FQueue.size() && FRunning < MaxRunning && passed < MaxPassedOver && !FEnded;) {
        const size_t queued = FQueue.size();
        const bool startedOne = TryStart(FQueue[at]);
        at += FQueue.size() - queued;  // what it put in front (the key it waits for)
        if (startedOne) {
          FQueue.erase(FQueue.begin() + static_cast<ptrdiff_t>(at));
          started = true;
          passed = 0;
        } else {
          ++at;
          ++passed;
        }
      }
    }
  }

  bool TryStart(size_t id) {
    bool media = FJobs[id].Kind == EJob::Init || FJobs[id].Kind == EJob::Segment;
    if (media && FRefreshing[static_cast<int>(FJobs[id].Track)]) return false;  // its URL is about to change
    std::optional<TAesKey> key;
    if (!KeyFor(FJobs[id], key)) return false;
    TJob& job = FJobs[id];
    job.Playlist = static_cast<uint16_t>(FPlaylist[static_cast<int>(job.Track)]);
    TResource resource = ResourceOf(job);
    if (!FSlots.Take(resource.Url)) return false;
    ++FRunning;
    job.Received = 0;
    if (job.Kind == EJob::Document || job.Kind == EJob::Key) {
      auto body = std::make_shared<std::string>();
      uint64_t bound = job.Kind == EJob::Key ? MaxKeyBytes : MaxDocumentBytes;
      FRequests->Get(
          resource, bound,
          [this, body](const char* data, size_t size, std::string&) {
            body->append(data, size);
            Moved();
            return true;
          },
          [this, id, url = resource.Url, body](TRequestResult result) { Finished(id, url, result, body.get(), nullptr); });
      return true;
    }
    auto sink = std::make_shared<TSegmentSink>();
    std::string error;
    if (!sink->Open(FileOf(job), key, error)) {
      FSlots.Give(resource.Url);
      --FRunning;
      Fail(error);
      return false;
    }
    // Past the disk's bound the follow keeps what it has, which the
    // request's own bound would not let it: that bound only stops a server
    // that sends more than the whole budget for one segment (what it sends
    // before a range, which never reaches the disk, included).
    uint64_t room = FLimits.ByDisk                    ? FLimits.MaxBytes
                    : FLimits.MaxBytes > FBytesDone ? FLimits.MaxBytes - FBytesDone
                                                      : 0;
    FRequests->Get(
        resource, room,
        [this, id, sink](const char* data, size_t size, std::string& why) {
          FBytesDone += size;
          FJobs[id].Received += size;
          Moved();
          // The file built from what was fetched takes as much again.
          if ((FLimits.ByDisk && FBytesDone > FLimits.MaxBytes / 2) || !FDisk.Fits(size, FBytesDone)) {
            why = "the disk is nearly full";
            Keep(why, true);
            return false;
          }
          if (FBytesDone > FLimits.MaxBytes) {
            why = "it is larger than the follow's limit of " + std::to_string(FLimits.MaxBytes) + " bytes";
            return false;
          }
          Report(false);
          return sink->Take(data, size, why);
        },
        [this, id, url = resource.Url, sink](TRequestResult result) {
          Finished(id, url, result, nullptr, sink.get());
        });
    return true;
  }

  void Finished(size_t id, const std::string& url, TRequestResult& result, std::string* body, TSegmentSink* sink) {
    FSlots.Give(url);
    --FRunning;
    if (FEnded || FKeeping) return;
    TJob& job = FJobs[id];
    // What a server sent before a range was pulled all the same: it counts
    // toward the limit, whatever becomes of this try.
    if (sink) FBytesDone += result.Skipped;
    if (sink && result.Skipped && FBytesDone > FLimits.MaxBytes)
      return Fail(Describe(job) + ": the server sent whole files for ranges: " + std::to_string(FBytesDone) +
                  " bytes passed the follow's limit of " + std::to_string(FLimits.MaxBytes) + " bytes");
    if (result.Outcome == ERequestOutcome::Ok && sink && !sink->Finish(result.Error))
      result.Outcome = ERequestOutcome::Failed;
    switch (result.Outcome) {
      case ERequestOutcome::Ok:
        return Fetched(id, url, result, body);
      case ERequestOutcome::Expired:
        if (ExpiredRefreshes(id)) return;
        return Retry(id, result.Error);
      case ERequestOutcome::Failed:
        return Retry(id, result.Error);
      case ERequestOutcome::Fatal:
        return Fail(Describe(job) + ": " + result.Error);
    }
  }

  void Fetched(size_t id, const std::string& url, const TRequestResult& result, std::string* body) {
    TJob& job = FJobs[id];
    switch (job.Kind) {
      case EJob::Document: {
        const TResource& resource = FDocumentResources[job.Index];
        FDocumentsWanted.erase(std::find(FDocumentsWanted.begin(), FDocumentsWanted.end(), resource));
        return Read([resource, body = std::move(*body), finalUrl = result.FinalUrl](
                        std::shared_ptr<TManifestFollow>& follow) mutable {
          follow->Give(resource, std::move(body), finalUrl);
        });
      }
      case EJob::Key: {
        if (body->size() != 16) return Fail("the segment key at " + url + " is not 16 bytes");
        std::optional<TAesKey>& key = FKeys[{job.Track, job.Index}];
        key = TAesKey{};
        std::copy(body->begin(), body->end(), key->Key.begin());
        return Pump();
      }
      case EJob::Init:
      case EJob::Segment:
        (job.Kind == EJob::Init ? FInitWhole : FWhole)[static_cast<int>(job.Track)][job.Index] = true;
        if (FGate) FGate->Ready(FileOf(job));
        break;
    }
    ++FFetched;
    Moved();
    Report(FFetched == FToFetch);
    if (FFetched == FToFetch && !FGate) return Build();
    Pump();
  }

  // A segment's URL has expired: its playlist is fetched again once for it,
  // and it waits for the new URLs (a URL older than the last fresh playlist
  // is simply tried again with the new one). False when that was done already.
  bool ExpiredRefreshes(size_t id) {
    TJob& job = FJobs[id];
    if (job.Kind != EJob::Segment && job.Kind != EJob::Init) return false;
    int track = static_cast<int>(job.Track);
    if (job.Playlist < FPlaylist[track]) {
      FBytesDone -= job.Received;
      FQueue.push_front(id);
      Pump();
      return true;
    }
    const std::string& playlist = FPlaylistUrl[track];
    if (job.Refreshed || playlist.empty() || (!FRefreshing[track] && FRefreshes[track] >= MaxRefreshes)) return false;
    FBytesDone -= job.Received;
    job.Received = 0;
    job.Refreshed = true;
    FWaitingForRefresh[track].push_back(id);
    if (FRefreshing[track]) return true;
    ++FRefreshes[track];
    FRefreshing[track] = true;
    Read([playlist](std::shared_ptr<TManifestFollow>& follow) { follow->Refresh(playlist); });
    return true;
  }

  void Retry(size_t id, const std::string& error) {
    TJob& job = FJobs[id];
    FBytesDone -= job.Received;
    job.Received = 0;
    if (++job.Tries >= std::min(FLimits.Tries, 255u)) return Fail(Describe(job) + ": " + error);
    // A moment's pause before the next try, longer after each.
    struct TRetry {
      std::weak_ptr<TRun*> Alive;
      size_t Id;
    };
    guint timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, 250 * job.Tries,
        [](gpointer data) -> gboolean {
          auto* retry = static_cast<TRetry*>(data);
          std::shared_ptr<TRun*> alive = retry->Alive.lock();
          if (!alive) return G_SOURCE_REMOVE;
          TRun& run = **alive;
          guint self = g_source_get_id(g_main_current_source());
          run.FTimers.erase(std::remove(run.FTimers.begin(), run.FTimers.end(), self), run.FTimers.end());
          run.FQueue.push_front(retry->Id);
          run.Pump();
          return G_SOURCE_REMOVE;
        },
        new TRetry{FAlive, id}, [](gpointer data) { delete static_cast<TRetry*>(data); });
    FTimers.push_back(timer);
  }

  // Builds the first keep[track] segments of each track (all by default); a
  // track with none is left out.
  void Build(std::array<size_t, 2> keep = {SIZE_MAX, SIZE_MAX}) {
    std::vector<TFetchedTrack> tracks;
    for (ETrack track : {ETrack::Video, ETrack::Audio}) {
      const TTrackPlan* plan = PlanOf(track);
      if (!plan) continue;
      const size_t count = std::min(keep[static_cast<int>(track)], plan->Segments.size());
      if (count == 0) continue;
      TFetchedTrack fetched;
      fetched.Container = plan->Container;
      fetched.Audio = track == ETrack::Audio;
      for (size_t i = 0; i < plan->Inits.size(); ++i) fetched.InitFiles.push_back(FileOf(MediaJob(EJob::Init, track, i)));
      fetched.SegmentFilePrefix = FFolder + (track == ETrack::Audio ? "/a-" : "/v-");
      fetched.Segments.reserve(count);
      for (size_t i = 0; i < count; ++i) {
        const std::optional<size_t> init = plan->InitOf(i);
        fetched.Segments.push_back({plan->Segments[i].Start,
                                    init ? std::optional<uint32_t>(static_cast<uint32_t>(*init)) : std::nullopt,
                                    plan->Segments[i].Discontinuity != 0});
      }
      tracks.push_back(std::move(fetched));
    }
    std::weak_ptr<TRun*> alive = FAlive;
    streams::TSegmentWait waitFor;
    if (FGate) waitFor = [gate = FGate](const std::string& file) { return gate->Wait(file); };
    FWorker = std::thread([this, alive, waitFor, tracks = std::move(tracks)] {
      double reported = 0;
      TBuildResult built = BuildFollowed(
          tracks, FFolder,
          [&](double share) {
            if (share - reported < 0.01) return;
            reported = share;
            Post(alive, [share](TRun& run) {
              run.FBuildShare = std::max(run.FBuildShare, share);
              run.Report(true);
            });
          },
          FCancel, waitFor);
      Post(alive, [built = std::move(built)](TRun& run) mutable { run.Built(std::move(built)); });
    });
  }

  void Built(TBuildResult built) {
    if (FEnded) return;
    // The build beside the fetch, stopped to keep what is whole: it starts
    // again over that.
    if (FKeeping && !FKeptBuild && built.Status != EBuildStatus::Ok) {
      if (FWorker.joinable()) FWorker.join();
      return BuildKept();
    }
    TFollowResult result;
    result.Ok = built.Status == EBuildStatus::Ok;
    result.Error = result.Ok ? std::string() : "the file could not be built: " + built.Error;
    result.Stream = std::move(built.Stream);
    if (result.Ok && FKeptBuild) {
      result.Stopped = FKeptWhy;
      result.Stream.Cut = FKeptForDisk ? EKeptPart::UpToFullDisk : EKeptPart::UpToStop;
    }
    if (result.Ok) {
      FBuildShare = 1;
      Report(true);
    }
    End(std::move(result));
  }

 public:
  // Stops fetching, keeping what is whole (TManifestFollower::StopAndKeep).
  void Keep(const std::string& why, bool forDisk = false) {
    if (FEnded || FKeeping) return;
    if (!FFetchingSegments) return Fail(why);
    if (FFetched == FToFetch) return;  // all there: the whole is being built
    FKeeping = true;
    FKeptWhy = why;
    FKeptForDisk = forDisk;
    // A build beside the fetch waits for segments that will not come: it
    // stops, and starts again over what is whole.
    if (FGate) {
      FCancel = true;
      FGate->Close();
    }
    // The requests go from the main loop, never from within one of their calls.
    Post(FAlive, [](TRun& run) {
      run.FRequests.reset();
      run.FSlots.GiveAll();
      if (!run.FWorker.joinable()) run.BuildKept();
    });
  }

 private:
  // Builds the segments that are whole from the start of every track, up
  // to the time where the first one missing in any track would begin, so
  // that its tracks end together.
  void BuildKept() {
    if (FEnded || FKeptBuild) return;
    FKeptBuild = true;
    FCancel = false;
    FGate.reset();
    double cut = std::numeric_limits<double>::infinity();
    for (ETrack track : {ETrack::Video, ETrack::Audio}) {
      const TTrackPlan* plan = PlanOf(track);
      if (!plan) continue;
      const int t = static_cast<int>(track);
      for (size_t i = 0; i < plan->Segments.size(); ++i) {
        const std::optional<size_t> init = plan->InitOf(i);
        if (FWhole[t][i] && (!init || (*init < FInitWhole[t].size() && FInitWhole[t][*init]))) continue;
        cut = std::min(cut, plan->Segments[i].Start);
        break;
      }
    }
    std::array<size_t, 2> keep = {0, 0};
    for (ETrack track : {ETrack::Video, ETrack::Audio})
      if (const TTrackPlan* plan = PlanOf(track))
        while (keep[static_cast<int>(track)] < plan->Segments.size() &&
               plan->Segments[keep[static_cast<int>(track)]].Start < cut)
          ++keep[static_cast<int>(track)];
    if (keep[static_cast<int>(ETrack::Video)] == 0) return Fail(FKeptWhy + ": nothing whole was fetched yet");
    // Fetching is over: what is whole is all there is to fetch.
    FToFetch = FFetched;
    Report(true);
    Build(keep);
  }
};

TManifestFollower::TManifestFollower(std::string manifestUrl, std::string manifestBody, std::string contentType,
                                     TFollowRequestContext context, TCookieLookup cookies, TFollowLimits limits,
                                     std::string scratchFolderUtf8,
                                     std::function<void(const TFollowProgress&)> progress,
                                     std::function<void(TFollowResult)> done)
    : FRun(std::make_unique<TRun>(std::move(manifestUrl), std::move(manifestBody), std::move(contentType),
                                  std::move(context), std::move(cookies), limits, std::move(scratchFolderUtf8),
                                  std::move(progress), std::move(done))) {}

TManifestFollower::~TManifestFollower() = default;

void TManifestFollower::Start() { FRun->Start(); }

void TManifestFollower::StopAndKeep(const std::string& why) { FRun->Keep(why); }

}  // namespace tavikon::follow
