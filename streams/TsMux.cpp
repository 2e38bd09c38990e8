#include "streams/TsMux.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "streams/GstStart.h"
#include "streams/TsRunReader.h"

namespace tavikon::streams {
namespace {

using TClock = std::chrono::steady_clock;

// Nothing moving for this long (a demuxer waiting on data that never comes,
// a muxer waiting on a stream) stops the build rather than waiting for ever.
constexpr auto StallLimit = std::chrono::seconds(20);
// How much one stream may have waiting before the muxer.
constexpr guint64 MaxMuxerQueue = 2u << 20;
// The same while another stream of its input is in a stretch without
// frames (audio that falls silent for a while): the muxer takes nothing
// until that stream's next frame, which comes only after the stretch's
// video has been read. 128 MiB holds over two minutes of 8 Mbit/s video.
constexpr guint64 MaxMuxerQueueInStretch = 128u << 20;
constexpr auto Poll = std::chrono::milliseconds(100);
// How much of each stream mp4mux may hold before it takes it. Without it
// every frame is a handoff between threads (the muxer takes one frame per
// stream, then waits for the next): a third of the build's time.
constexpr GstClockTime MuxerLatency = GST_SECOND;
// A stream whose last frame is this far behind the next frame of another
// stream of its input is in a stretch without frames. The frames of one
// input are interleaved far closer than this.
constexpr GstClockTimeDiff StretchAfter = 2 * GST_SECOND;

GstClockTime FirstTime(GstBuffer* buffer) {
  return GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : GST_BUFFER_DTS(buffer);
}

GstClockTime DecodeTime(GstBuffer* buffer) {
  return GST_BUFFER_DTS_IS_VALID(buffer) ? GST_BUFFER_DTS(buffer) : GST_BUFFER_PTS(buffer);
}

bool FitsMp4(const GstCaps* caps) {
  std::string name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  return name == "video/x-h264" || name == "video/x-h265" || name == "audio/mpeg" || name == "audio/x-ac3";
}

// The stream in the output file: its appsrc before the muxer and where its
// timestamps have got to.
struct TOutput {
  bool Present = false;
  ETsStream Kind = ETsStream::Video;
  size_t Input = 0;
  GstCaps* Caps = nullptr;
  GstElement* Source = nullptr;
  GstBuffer* Head = nullptr;  // the next frame to push, already on the output's timeline
  bool Any = false;
  GstClockTimeDiff LastDecode = 0;
  GstClockTimeDiff LastEnd = 0;
  // Where the frames handed to the muxer end; the head may lie far beyond.
  bool Pushed = false;
  GstClockTimeDiff PushedEnd = 0;
  bool Ended = false;  // its source has had its end of stream
};

// An input and the run of it being read.
struct TInputState {
  const TTsInput* Input = nullptr;
  size_t Run = 0;
  std::unique_ptr<TTsRunReader> Reader;
  GstClockTimeDiff Shift = 0;  // added to the run's times to place them on the output's timeline
  bool Feeds[TsStreamKinds] = {false, false};  // the outputs it gives frames to
  bool Done = false;
};

enum class EFill { Head, Idle, Waiting };

class TTsMux {
 public:
  TTsMux(const std::vector<TTsInput>& inputs, const std::function<void(double)>& progress,
         const std::atomic<bool>& cancel, const TSegmentWait& waitFor)
      : FProgress(progress), FCancel(cancel) {
    FShared.WaitFor = waitFor;
    for (const TTsInput& input : inputs) {
      FInputs.emplace_back();
      FInputs.back().Input = &input;
      if (waitFor) continue;  // files still being fetched have no size yet: the share read stays 0 until the end
      for (const TTsRun& run : input.Runs)
        for (const std::string& file : run.Files) {
          struct stat info {};
          if (stat(file.c_str(), &info) == 0) FTotal += static_cast<uint64_t>(info.st_size);
        }
    }
    FOutputs[0].Kind = ETsStream::Video;
    FOutputs[1].Kind = ETsStream::Audio;
  }

  ~TTsMux() {
    for (TInputState& input : FInputs) input.Reader.reset();
    if (FPipeline) {
      gst_element_set_state(FPipeline, GST_STATE_NULL);
      gst_object_unref(FPipeline);
    }
    for (TOutput& output : FOutputs) {
      if (output.Caps) gst_caps_unref(output.Caps);
      if (output.Head) gst_buffer_unref(output.Head);
    }
  }

  TTsMuxResult Run(const std::string& outputPath) {
    if (!StartGStreamer(FResult.Error)) return FResult;
    if (!StartFirstRuns() || !MakeMuxer(outputPath) || !Merge() || !Finish()) {
      if (FCancel) FResult.Cancelled = true;
      return FResult;
    }
    FResult.Ok = true;
    return FResult;
  }

 private:
  const std::function<void(double)>& FProgress;
  const std::atomic<bool>& FCancel;
  TTsShared FShared;
  std::vector<TInputState> FInputs;
  TOutput FOutputs[TsStreamKinds];
  uint64_t FTotal = 0;
  GstClockTimeDiff FBase = 0;  // where the first runs start on the presentation's timeline
  GstClockTimeDiff FLead = 0;  // keeps the first frames' decode times from falling before zero
  GstElement* FPipeline = nullptr;
  GstElement* FMuxer = nullptr;
  bool FAnySpan = false;
  GstClockTimeDiff FFirst = 0, FLast = 0;
  TTsMuxResult FResult;

  bool Fail(std::string error) {
    if (FResult.Error.empty()) FResult.Error = std::move(error);
    return false;
  }

  // Starts reading an input's run and waits until its streams are known.
  bool StartRun(TInputState& state) {
    const TTsRun& run = state.Input->Runs[state.Run];
    state.Reader = std::make_unique<TTsRunReader>(run.Files, state.Input->PackedAudio, state.Feeds[0], state.Feeds[1],
                                                  FShared);
    std::string error;
    if (!state.Reader->Start(error)) return Fail(error);
    std::unique_lock lock(FShared.Lock);
    auto waitedSince = TClock::now();
    while (!state.Reader->Settled()) {
      if (FCancel) return Fail("cancelled");
      if (FShared.AwaitingFiles > 0) waitedSince = TClock::now();
      if (TClock::now() - waitedSince > StallLimit) return Fail("demuxing stalled");
      FShared.Changed.wait_for(lock, Poll);
    }
    if (!state.Reader->Error().empty()) return Fail(state.Reader->Error());
    return true;
  }

  // The run's first frame time, and the first decode time of each of its streams.
  GstClockTimeDiff Anchor(const TTsRunReader& reader, GstClockTimeDiff& earliestDecode) const {
    bool any = false;
    GstClockTimeDiff anchor = 0;
    earliestDecode = 0;
    for (int kind = 0; kind < TsStreamKinds; ++kind) {
      GstSample* sample = reader.Peek(static_cast<ETsStream>(kind));
      if (!sample) continue;
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      if (!GST_CLOCK_TIME_IS_VALID(FirstTime(buffer))) continue;
      GstClockTimeDiff first = static_cast<GstClockTimeDiff>(FirstTime(buffer));
      GstClockTimeDiff decode = static_cast<GstClockTimeDiff>(DecodeTime(buffer));
      anchor = any ? std::min(anchor, first) : first;
      earliestDecode = any ? std::min(earliestDecode, decode) : decode;
      any = true;
    }
    return anchor;
  }

  // Places a run that has settled: its first frame at the run's start on the
  // presentation's timeline, and its video never before the end of the
  // video already in the file. Under the lock.
  void PlaceRun(TInputState& state, size_t index) {
    GstClockTimeDiff earliestDecode = 0;
    GstClockTimeDiff anchor = Anchor(*state.Reader, earliestDecode);
    GstClockTimeDiff start =
        static_cast<GstClockTimeDiff>(state.Input->Runs[state.Run].Start * GST_SECOND) - FBase + FLead;
    state.Shift = start - anchor;
    TOutput& video = FOutputs[0];
    GstSample* first = state.Reader->Peek(ETsStream::Video);
    if (video.Present && video.Input == index && video.Any && first) {
      GstClockTimeDiff decode = static_cast<GstClockTimeDiff>(DecodeTime(gst_sample_get_buffer(first))) + state.Shift;
      if (decode < video.LastEnd) state.Shift += video.LastEnd - decode;
    }
  }

  bool StartFirstRuns() {
    bool anyRun = false;
    for (TInputState& state : FInputs) {
      state.Done = state.Input->Runs.empty();
      if (state.Done) continue;
      state.Feeds[0] = state.Input->TakeVideo;
      state.Feeds[1] = state.Input->TakeAudio;
      double start = state.Input->Runs[0].Start * GST_SECOND;
      FBase = anyRun ? std::min(FBase, static_cast<GstClockTimeDiff>(start)) : static_cast<GstClockTimeDiff>(start);
      anyRun = true;
      if (!StartRun(state)) return false;
    }
    std::unique_lock lock(FShared.Lock);
    for (size_t i = 0; i < FInputs.size(); ++i) {
      if (FInputs[i].Done) continue;
      GstClockTimeDiff earliestDecode = 0;
      GstClockTimeDiff anchor = Anchor(*FInputs[i].Reader, earliestDecode);
      FLead = std::max(FLead, anchor - earliestDecode);
      for (TOutput& output : FOutputs) {
        GstSample* sample = FInputs[i].Reader->Peek(output.Kind);
        if (output.Present || !sample) continue;
        output.Present = true;
        output.Input = i;
        output.Caps = gst_caps_ref(gst_sample_get_caps(sample));
      }
    }
    for (size_t i = 0; i < FInputs.size(); ++i) {
      TInputState& state = FInputs[i];
      if (state.Done) continue;
      for (int kind = 0; kind < TsStreamKinds; ++kind) {
        state.Feeds[kind] = FOutputs[kind].Present && FOutputs[kind].Input == i;
        if (!state.Feeds[kind]) state.Reader->GiveUp(static_cast<ETsStream>(kind));
      }
      if (state.Feeds[0] || state.Feeds[1]) {
        PlaceRun(state, i);
      } else {
        state.Done = true;  // what it has comes from other inputs
        lock.unlock();
        state.Reader.reset();
        lock.lock();
      }
    }
    if (!FOutputs[0].Present && !FOutputs[1].Present) return Fail("the segments hold no video or audio the program reads");
    return true;
  }

  bool MakeMuxer(const std::string& outputPath) {
    bool mp4 = true;
    for (const TOutput& output : FOutputs)
      if (output.Present) mp4 = mp4 && FitsMp4(output.Caps);
    FResult.Container = mp4 ? EContainer::Mp4 : EContainer::Matroska;
    FResult.HasVideo = FOutputs[0].Present;
    FPipeline = gst_pipeline_new("ts-mux");
    FMuxer = gst_element_factory_make(mp4 ? "mp4mux" : "matroskamux", nullptr);
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    if (!FMuxer || !sink) {
      if (sink) gst_object_unref(sink);
      return Fail(std::string("GStreamer lacks ") + (FMuxer ? "filesink" : mp4 ? "mp4mux" : "matroskamux"));
    }
    g_object_set(sink, "location", outputPath.c_str(), nullptr);
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(FMuxer), "latency"))
      g_object_set(FMuxer, "latency", MuxerLatency, nullptr);
    gst_bin_add_many(GST_BIN(FPipeline), FMuxer, sink, nullptr);
    gst_element_link(FMuxer, sink);
    for (TOutput& output : FOutputs) {
      if (!output.Present) continue;
      bool video = output.Kind == ETsStream::Video;
      GstCaps* caps = gst_caps_copy(output.Caps);
      // MPEG-2 AAC (an ADTS header's ID bit) is the same raw AAC to MP4.
      if (!video && mp4) gst_caps_set_simple(caps, "mpegversion", G_TYPE_INT, 4, nullptr);
      output.Source = gst_element_factory_make("appsrc", nullptr);
      g_object_set(output.Source, "caps", caps, "format", GST_FORMAT_TIME, "stream-type", GST_APP_STREAM_TYPE_STREAM,
                   "max-bytes", guint64{0}, nullptr);
      gst_caps_unref(caps);
      gst_bin_add(GST_BIN(FPipeline), output.Source);
      GstPadTemplate* templ =
          gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(FMuxer), video ? "video_%u" : "audio_%u");
      GstPad* pad = templ ? gst_element_request_pad(FMuxer, templ, video ? "video_0" : "audio_0", nullptr) : nullptr;
      GstPad* from = gst_element_get_static_pad(output.Source, "src");
      bool linked = pad && gst_pad_link(from, pad) == GST_PAD_LINK_OK;
      gst_object_unref(from);
      if (pad) gst_object_unref(pad);
      if (!linked) return Fail(std::string("the muxer takes no ") + (video ? "video" : "audio") + " of this kind");
    }
    if (gst_element_set_state(FPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return Fail("the muxing pipeline does not start");
    return true;
  }

  // Puts the frame on the output's timeline; null when it is left out (audio
  // that the run before already covers).
  GstBuffer* Retime(GstSample* sample, GstClockTimeDiff shift, TOutput& output) {
    GstBuffer* buffer = gst_buffer_make_writable(gst_buffer_ref(gst_sample_get_buffer(sample)));
    gst_sample_unref(sample);
    if (!GST_CLOCK_TIME_IS_VALID(FirstTime(buffer))) {
      gst_buffer_unref(buffer);
      return nullptr;
    }
    GstClockTimeDiff pts = static_cast<GstClockTimeDiff>(FirstTime(buffer)) + shift;
    GstClockTimeDiff dts = static_cast<GstClockTimeDiff>(DecodeTime(buffer)) + shift;
    GstClockTimeDiff duration =
        GST_BUFFER_DURATION_IS_VALID(buffer) ? static_cast<GstClockTimeDiff>(GST_BUFFER_DURATION(buffer)) : 0;
    if (output.Kind == ETsStream::Audio && output.Any && pts < output.LastEnd) {
      if (output.LastEnd - pts > duration / 2) {
        gst_buffer_unref(buffer);
        return nullptr;
      }
      pts = dts = output.LastEnd;
    }
    if (output.Any && dts <= output.LastDecode) dts = output.LastDecode + 1;
    if (dts < 0) dts = 0;
    pts = std::max(pts, dts);
    GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(pts);
    GST_BUFFER_DTS(buffer) = static_cast<GstClockTime>(dts);
    output.LastDecode = dts;
    output.LastEnd = output.Any ? std::max(output.LastEnd, pts + duration) : pts + duration;
    output.Any = true;
    FFirst = FAnySpan ? std::min(FFirst, pts) : pts;
    FLast = FAnySpan ? std::max(FLast, pts + duration) : pts + duration;
    FAnySpan = true;
    return buffer;
  }

  // Gives the output its next frame from its input's run. Under the lock.
  EFill Fill(TOutput& output) {
    if (output.Head) return EFill::Head;
    TInputState& state = FInputs[output.Input];
    while (!state.Done) {
      TTsRunReader& reader = *state.Reader;
      if (GstSample* sample = reader.Pop(output.Kind)) {
        output.Head = Retime(sample, state.Shift, output);
        if (output.Head) return EFill::Head;
        continue;
      }
      if (reader.Ended(output.Kind)) return EFill::Idle;
      if (!reader.Full()) return EFill::Waiting;
      reader.GiveUp(output.Kind);  // the other stream fills the queues and this one does not come
    }
    return EFill::Idle;
  }

  // Moves every input whose run has been read whole to its next run.
  bool NextRuns(std::unique_lock<std::mutex>& lock) {
    for (size_t i = 0; i < FInputs.size(); ++i) {
      TInputState& state = FInputs[i];
      if (state.Done || !state.Reader->Finished()) continue;
      lock.unlock();
      state.Reader.reset();
      state.Done = ++state.Run >= state.Input->Runs.size();
      bool started = state.Done || StartRun(state);
      lock.lock();
      if (!started) return false;
      if (!state.Done) PlaceRun(state, i);
    }
    return true;
  }

  bool MuxerFailed() {
    GstBus* bus = gst_element_get_bus(FPipeline);
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message) return false;
    Fail(ErrorText(message));
    gst_message_unref(message);
    return true;
  }

  // Waits until the muxer has room for more of this stream.
  bool Push(TOutput& output, GstBuffer* buffer, guint64 limit) {
    auto waitedSince = TClock::now();
    while (gst_app_src_get_current_level_bytes(GST_APP_SRC(output.Source)) > limit) {
      if (FCancel) {
        gst_buffer_unref(buffer);
        return Fail("cancelled");
      }
      if (FShared.AwaitingFiles > 0) waitedSince = TClock::now();  // the muxer may wait on the other stream
      if (MuxerFailed() || TClock::now() - waitedSince > StallLimit) {
        gst_buffer_unref(buffer);
        return Fail("muxing stalled");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return gst_app_src_push_buffer(GST_APP_SRC(output.Source), buffer) == GST_FLOW_OK || Fail("the muxer took no more");
  }

  // Before a frame of `output`: a stream with nothing more to come ends, so
  // the muxer stops waiting for it (an audio rendition shorter than the
  // video). Under the lock.
  void EndFinishedOthers(const TOutput& output) {
    for (TOutput& other : FOutputs) {
      if (&other == &output || !other.Present || other.Ended || other.Head || !FInputs[other.Input].Done) continue;
      other.Ended = true;
      gst_app_src_end_of_stream(GST_APP_SRC(other.Source));
    }
  }

  // How much of `output` may wait before the muxer when its next frame is
  // decoded at `decode`. The muxer holds it until another stream of its
  // input has a frame there; in a stretch, that frame is either still
  // unread or already read and held back as that stream's head until its
  // time. Under the lock.
  guint64 QueueLimit(const TOutput& output, GstClockTime decode) const {
    for (const TOutput& other : FOutputs) {
      if (&other == &output || !other.Present || other.Ended || other.Input != output.Input || !other.Pushed) continue;
      if (static_cast<GstClockTimeDiff>(decode) - other.PushedEnd > StretchAfter) return MaxMuxerQueueInStretch;
    }
    return MaxMuxerQueue;
  }

  bool Merge() {
    auto lastMove = TClock::now();
    double reported = -1;
    while (true) {
      if (FCancel) return Fail("cancelled");
      if (MuxerFailed()) return false;
      std::unique_lock lock(FShared.Lock);
      for (const TInputState& state : FInputs)
        if (!state.Done && !state.Reader->Error().empty()) return Fail(state.Reader->Error());
      if (!NextRuns(lock)) return false;
      bool waiting = false;
      TOutput* next = nullptr;
      for (TOutput& output : FOutputs) {
        if (!output.Present) continue;
        EFill fill = Fill(output);
        waiting = waiting || fill == EFill::Waiting;
        if (fill == EFill::Head && (!next || DecodeTime(output.Head) < DecodeTime(next->Head))) next = &output;
      }
      // While a stream waits for a segment still being fetched, the others
      // wait with it: pushed on ahead, they would fill the muxer, which takes
      // the streams side by side in time.
      if (next && waiting && FShared.AwaitingFiles > 0) next = nullptr;
      if (!waiting && !next &&
          std::all_of(FInputs.begin(), FInputs.end(), [](const TInputState& s) { return s.Done; }))
        return true;
      if (!next) {
        if (FShared.AwaitingFiles > 0) lastMove = TClock::now();
        if (TClock::now() - lastMove > StallLimit) return Fail("demuxing stalled");
        if (waiting) FShared.Changed.wait_for(lock, Poll);
        continue;
      }
      GstBuffer* buffer = next->Head;
      next->Head = nullptr;
      EndFinishedOthers(*next);
      guint64 limit = QueueLimit(*next, DecodeTime(buffer));
      lock.unlock();
      if (!Push(*next, buffer, limit)) return false;
      // With its head handed over, every frame of it read so far is in the muxer.
      next->PushedEnd = next->LastEnd;
      next->Pushed = true;
      lastMove = TClock::now();
      double share = FTotal ? static_cast<double>(FShared.Fed) / static_cast<double>(FTotal) : 0;
      if (FProgress && share - reported >= 0.01) {
        reported = share;
        FProgress(std::min(share, 1.0));
      }
    }
  }

  bool Finish() {
    for (TOutput& output : FOutputs)
      if (output.Present && !output.Ended) gst_app_src_end_of_stream(GST_APP_SRC(output.Source));
    GstBus* bus = gst_element_get_bus(FPipeline);
    auto started = TClock::now();
    bool ended = false;
    while (!ended) {
      if (FCancel) break;
      if (TClock::now() - started > StallLimit) {
        Fail("muxing stalled");
        break;
      }
      GstMessage* message = gst_bus_timed_pop_filtered(
          bus, 100 * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      if (!message) continue;
      ended = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
      if (!ended) Fail(ErrorText(message));
      gst_message_unref(message);
      if (!ended) break;
    }
    gst_object_unref(bus);
    gst_element_set_state(FPipeline, GST_STATE_NULL);
    if (!ended) return Fail("cancelled");
    if (FAnySpan) FResult.DurationSeconds = static_cast<double>(FLast - FFirst) / GST_SECOND;
    if (FProgress) FProgress(1);
    return true;
  }
};

}  // namespace

TTsMuxResult MuxTransportStreams(const std::vector<TTsInput>& inputs, const std::string& outputPath,
                                 const std::function<void(double)>& progress, const std::atomic<bool>& cancel,
                                 const TSegmentWait& waitFor) {
  TTsMux mux(inputs, progress, cancel, waitFor);
  return mux.Run(outputPath);
}

}  // namespace tavikon::streams
