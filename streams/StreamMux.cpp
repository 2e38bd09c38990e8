#include "streams/StreamMux.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

#include "streams/GstStart.h"

namespace tavikon::streams {
namespace {

constexpr uint64_t ChunkBytes = 1u << 20;
// A pipeline that reads nothing for this long is stuck (a demuxer waiting on
// a track that never comes): it is stopped, never waited on for ever.
constexpr auto StallLimit = std::chrono::seconds(20);

// What flows through the muxer: the first and last media time, for the
// duration the file covers.
struct TTimeSpan {
  std::mutex Lock;
  bool Any = false;
  GstClockTime First = 0;
  GstClockTime Last = 0;
};

// What a muxer pad has passed on: a buffer that would not come after the
// last one (what the ordering left overlapping) is dropped, since a muxer
// gives timestamps that do not grow to no player. Audio, whose frames are
// never reordered, is held to its presentation times where no decoding time
// is given.
struct TPadWatch {
  TTimeSpan* Span = nullptr;
  bool Audio = false;
  bool Any = false;
  GstClockTime Last = 0;
};

// Buffers closer than this are at one time in a muxer's own timescale.
constexpr GstClockTime SameTime = 500 * GST_USECOND;

// One input's appsrc: it hands out the ordered stream's pieces in chunks.
struct TFeed {
  explicit TFeed(const TMuxInput& input) : Reader(input.Stream, *input.Bytes) {}
  TOrderedReader Reader;
  bool Ended = false;
  std::atomic<uint64_t>* Read = nullptr;
  std::atomic<bool>* ReadFailed = nullptr;
};

struct TMuxPad {
  GstPad* Pad = nullptr;
  ETrackKind Kind = ETrackKind::Other;
  bool Linked = false;
};

// One input's demuxer and the muxer pads its tracks go to.
struct TDemux {
  GstElement* Pipeline = nullptr;
  GstElement* Muxer = nullptr;
  bool Switches = false;
  std::mutex Lock;
  std::vector<TMuxPad> Pads;
};

void OnNeedData(GstAppSrc* source, guint, gpointer data) {
  TFeed& feed = *static_cast<TFeed*>(data);
  if (feed.Ended) {
    gst_app_src_end_of_stream(source);
    return;
  }
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, ChunkBytes, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  uint64_t filled = 0;
  if (!feed.Reader.Read(reinterpret_cast<char*>(map.data), ChunkBytes, filled)) {
    *feed.ReadFailed = true;
    feed.Ended = true;
  }
  feed.Ended = feed.Ended || filled < ChunkBytes;
  gst_buffer_unmap(buffer, &map);
  if (filled == 0) {
    gst_buffer_unref(buffer);
    gst_app_src_end_of_stream(source);
    return;
  }
  gst_buffer_set_size(buffer, static_cast<gssize>(filled));
  *feed.Read += filled;
  gst_app_src_push_buffer(source, buffer);
}

// The muxer takes a track's first caps for the whole file. A later change
// (a new initialisation segment) is dropped: mp4mux would start a new sample
// description one sample late; the parameter sets that h264parse and h265parse
// put before every key frame carry the new picture size instead.
GstPadProbeReturn DropLaterCaps(GstPad* pad, GstPadProbeInfo* info, gpointer) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS || !gst_pad_has_current_caps(pad)) return GST_PAD_PROBE_OK;
  return GST_PAD_PROBE_DROP;
}

GstPadProbeReturn WatchTime(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  TPadWatch& watch = *static_cast<TPadWatch*>(data);
  GstClockTime decoded = GST_BUFFER_DTS_IS_VALID(buffer) ? GST_BUFFER_DTS(buffer)
                         : watch.Audio                   ? GST_BUFFER_PTS(buffer)
                                                         : GST_CLOCK_TIME_NONE;
  if (GST_CLOCK_TIME_IS_VALID(decoded)) {
    if (watch.Any && decoded < watch.Last + SameTime) return GST_PAD_PROBE_DROP;
    watch.Any = true;
    watch.Last = decoded;
  }
  GstClockTime time = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : GST_BUFFER_DTS(buffer);
  if (!GST_CLOCK_TIME_IS_VALID(time)) return GST_PAD_PROBE_OK;
  GstClockTime end = time + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
  TTimeSpan& span = *watch.Span;
  std::lock_guard lock(span.Lock);
  span.First = span.Any ? std::min(span.First, time) : time;
  span.Last = span.Any ? std::max(span.Last, end) : end;
  span.Any = true;
  return GST_PAD_PROBE_OK;
}

GstElement* MakeElement(const char* factory) {
  return gst_element_factory_make(factory, nullptr);
}

// Links the demuxer's new pad to the muxer pad kept for its track: through a
// queue where the demuxer has more than one track (it pushes them all from one
// thread, so the muxer must never hold it up waiting for another track; the
// queue holds what a fragment interleaves), and where the stream switches
// renditions through a parser that repeats the parameter sets in the stream.
// A track with no muxer pad ends in a fakesink.
void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
  TDemux& demux = *static_cast<TDemux*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  std::string media = gst_caps_get_size(caps) > 0 ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
  gst_caps_unref(caps);
  ETrackKind kind = media.rfind("video/", 0) == 0   ? ETrackKind::Video
                    : media.rfind("audio/", 0) == 0 ? ETrackKind::Audio
                                                    : ETrackKind::Other;
  GstPad* target = nullptr;
  {
    std::lock_guard lock(demux.Lock);
    for (TMuxPad& muxPad : demux.Pads) {
      if (muxPad.Kind != kind || muxPad.Linked) continue;
      muxPad.Linked = true;
      target = muxPad.Pad;
      break;
    }
  }
  std::vector<GstElement*> chain;
  if (!target) {
    GstElement* sink = MakeElement("fakesink");
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    chain.push_back(sink);
  } else {
    if (demux.Pads.size() > 1) {
      GstElement* queue = MakeElement("queue");
      g_object_set(queue, "max-size-buffers", 0u, "max-size-time", guint64{0}, "max-size-bytes", 32u << 20, nullptr);
      chain.push_back(queue);
    }
    const char* parser = media == "video/x-h264" ? "h264parse" : media == "video/x-h265" ? "h265parse" : nullptr;
    GstElement* parse = demux.Switches && parser ? MakeElement(parser) : nullptr;
    if (parse) {
      g_object_set(parse, "config-interval", -1, nullptr);
      chain.push_back(parse);
    }
  }
  for (GstElement* element : chain) gst_bin_add(GST_BIN(demux.Pipeline), element);
  for (size_t i = 1; i < chain.size(); ++i) gst_element_link(chain[i - 1], chain[i]);
  if (target) {
    GstPad* last = chain.empty() ? nullptr : gst_element_get_static_pad(chain.back(), "src");
    gst_pad_link(last ? last : pad, target);
    if (last) gst_object_unref(last);
  }
  if (!chain.empty()) {
    GstPad* first = gst_element_get_static_pad(chain.front(), "sink");
    gst_pad_link(pad, first);
    gst_object_unref(first);
  }
  for (auto element = chain.rbegin(); element != chain.rend(); ++element) gst_element_sync_state_with_parent(*element);
}

// Muxer pads kept for tracks the demuxer never showed are given back, so the
// muxer does not wait for them.
void OnNoMorePads(GstElement*, gpointer data) {
  TDemux& demux = *static_cast<TDemux*>(data);
  std::lock_guard lock(demux.Lock);
  for (TMuxPad& muxPad : demux.Pads)
    if (!muxPad.Linked) {
      muxPad.Linked = true;
      gst_element_release_request_pad(demux.Muxer, muxPad.Pad);
    }
}

const char* MuxerOf(EContainer container) {
  return container == EContainer::Mp4 ? "mp4mux" : container == EContainer::Webm ? "webmmux" : "matroskamux";
}

class TPipeline {
 public:
  ~TPipeline() {
    if (FPipeline) {
      gst_element_set_state(FPipeline, GST_STATE_NULL);
      gst_object_unref(FPipeline);
    }
  }

  bool Build(const std::vector<TMuxInput>& inputs, EContainer container, const std::string& outputPath,
             std::string& error) {
    FPipeline = gst_pipeline_new("stream-build");
    FMuxer = MakeElement(MuxerOf(container));
    GstElement* sink = MakeElement("filesink");
    if (!FMuxer || !sink) {
      error = std::string("GStreamer lacks ") + (FMuxer ? "filesink" : MuxerOf(container));
      if (sink) gst_object_unref(sink);
      return false;
    }
    g_object_set(sink, "location", outputPath.c_str(), nullptr);
    gst_bin_add_many(GST_BIN(FPipeline), FMuxer, sink, nullptr);
    gst_element_link(FMuxer, sink);
    for (const TMuxInput& input : inputs)
      if (!AddInput(input, error)) return false;
    return true;
  }

  TMuxResult Run(uint64_t total, const std::function<void(double)>& progress, const std::atomic<bool>& cancel) {
    TMuxResult result;
    if (gst_element_set_state(FPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      result.Error = "the muxing pipeline does not start";
      return result;
    }
    GstBus* bus = gst_element_get_bus(FPipeline);
    uint64_t seen = 0;
    auto lastMove = std::chrono::steady_clock::now();
    while (true) {
      GstMessage* message = gst_bus_timed_pop_filtered(
          bus, 100 * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      if (message) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
          result.Ok = !FReadFailed;
        else
          result.Error = ErrorText(message);
        if (FReadFailed) result.Error = "reading the recorded appends failed";
        gst_message_unref(message);
        break;
      }
      if (cancel) {
        result.Cancelled = true;
        break;
      }
      auto now = std::chrono::steady_clock::now();
      if (FRead != seen) {
        seen = FRead;
        lastMove = now;
        if (progress && total > 0) progress(static_cast<double>(seen) / static_cast<double>(total));
      } else if (now - lastMove > StallLimit) {
        result.Error = "muxing stalled";
        break;
      }
    }
    gst_object_unref(bus);
    gst_element_set_state(FPipeline, GST_STATE_NULL);
    std::lock_guard lock(FSpan.Lock);
    if (FSpan.Any) result.DurationSeconds = static_cast<double>(FSpan.Last - FSpan.First) / GST_SECOND;
    return result;
  }

 private:
  GstElement* FPipeline = nullptr;
  GstElement* FMuxer = nullptr;
  std::vector<std::unique_ptr<TFeed>> FFeeds;
  std::vector<std::unique_ptr<TDemux>> FDemuxers;
  std::atomic<uint64_t> FRead{0};
  std::atomic<bool> FReadFailed{false};
  TTimeSpan FSpan;
  std::vector<std::unique_ptr<TPadWatch>> FWatches;
  unsigned FVideoPads = 0;
  unsigned FAudioPads = 0;

  bool AddInput(const TMuxInput& input, std::string& error) {
    bool mp4 = input.Format == EStreamFormat::Mp4;
    GstElement* source = MakeElement("appsrc");
    GstElement* demuxer = MakeElement(mp4 ? "qtdemux" : "matroskademux");
    if (!source || !demuxer) {
      error = std::string("GStreamer lacks ") + (source ? (mp4 ? "qtdemux" : "matroskademux") : "appsrc");
      if (source) gst_object_unref(source);
      if (demuxer) gst_object_unref(demuxer);
      return false;
    }
    GstCaps* caps = gst_caps_new_empty_simple(mp4 ? "video/quicktime" : "video/x-matroska");
    g_object_set(source, "caps", caps, "format", GST_FORMAT_BYTES, "stream-type", GST_APP_STREAM_TYPE_STREAM,
                 "max-bytes", guint64{4} * ChunkBytes, nullptr);
    gst_caps_unref(caps);
    gst_bin_add_many(GST_BIN(FPipeline), source, demuxer, nullptr);
    gst_element_link(source, demuxer);

    auto feed = std::make_unique<TFeed>(input);
    feed->Read = &FRead;
    feed->ReadFailed = &FReadFailed;
    GstAppSrcCallbacks callbacks{};
    callbacks.need_data = OnNeedData;
    gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, feed.get(), nullptr);
    FFeeds.push_back(std::move(feed));

    auto demux = std::make_unique<TDemux>();
    demux->Pipeline = FPipeline;
    demux->Muxer = FMuxer;
    demux->Switches = input.Stream.Switches;
    for (const TTrack& track : input.Stream.Tracks) {
      if (track.Kind == ETrackKind::Other) continue;
      bool video = track.Kind == ETrackKind::Video;
      std::string name = video ? "video_" + std::to_string(FVideoPads++) : "audio_" + std::to_string(FAudioPads++);
      GstPadTemplate* templ = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(FMuxer),
                                                                 video ? "video_%u" : "audio_%u");
      GstPad* pad = templ ? gst_element_request_pad(FMuxer, templ, name.c_str(), nullptr) : nullptr;
      if (!pad) {
        error = "the muxer takes no track " + name;
        return false;
      }
      gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, DropLaterCaps, nullptr, nullptr);
      FWatches.push_back(std::make_unique<TPadWatch>());
      FWatches.back()->Span = &FSpan;
      FWatches.back()->Audio = !video;
      gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, WatchTime, FWatches.back().get(), nullptr);
      demux->Pads.push_back({pad, track.Kind, false});
      gst_object_unref(pad);  // the muxer holds it
    }
    g_signal_connect(demuxer, "pad-added", G_CALLBACK(OnPadAdded), demux.get());
    g_signal_connect(demuxer, "no-more-pads", G_CALLBACK(OnNoMorePads), demux.get());
    FDemuxers.push_back(std::move(demux));
    return true;
  }
};

}  // namespace

TMuxResult MuxStreams(const std::vector<TMuxInput>& inputs, EContainer container, const std::string& outputPath,
                      const std::function<void(double)>& progress, const std::atomic<bool>& cancel) {
  TMuxResult result;
  if (!StartGStreamer(result.Error)) return result;
  uint64_t total = 0;
  for (const TMuxInput& input : inputs) total += input.Stream.Size;
  TPipeline pipeline;
  if (!pipeline.Build(inputs, container, outputPath, result.Error)) return result;
  return pipeline.Run(total, progress, cancel);
}

}  // namespace tavikon::streams
