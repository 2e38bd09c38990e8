/*
 * Reads one run of segments through a GStreamer pipeline and offers its frames as two queues, one
 * for video and one for audio. File bytes go from the feed into appsrc, through tsdemux or
 * parsebin, then a parser and an appsink per taken stream, whose callbacks fill the queues.
 * GStreamer's threads fill them while the consumer empties them, so queues, flags and the error
 * text are guarded by the shared lock, and changes are announced on the shared condition. Start
 * comes first; the consumer then waits until the reader is settled before it peeks and pops.
 */
#include "streams/TsRunReader.h"

#include <fcntl.h>
#include <gst/app/gstappsrc.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "streams/GstStart.h"

namespace tavikon::streams {

namespace {

constexpr size_t ChunkBytes = 1u << 20;

GstElement* MakeElement(const char* factory) { return gst_element_factory_make(factory, nullptr); }

}  // namespace

// The run's files, one after another, handed to the appsrc in chunks.
struct TTsRunReader::TFeed {
  // Next is the index of the file to open after the current one and equals the list's size once
  // all were opened. File is -1 whenever no segment is open.
  std::vector<std::string> Files;
  size_t Next = 0;
  int File = -1;
  TTsShared* Shared = nullptr;
  // Atomic because the reader's destructor sets it while a GStreamer thread may be looping in
  // Await, which doesn't hold the shared lock.
  std::atomic<bool> Stop{false};

  ~TFeed() {
    if (File >= 0) close(File);
  }

  // A file still being fetched is waited for; false when it never comes
  // (with the reason) or the reader stops.
  bool Await(const std::string& path, std::string& failure) {
    if (!Shared->WaitFor) return true;
    // The count is up only during the wait, and every way out of the loop passes the decrement.
    // When Stop ends the loop, the result is false with no failure text, so the feed ends quietly
    // instead of posting an error.
    ++Shared->AwaitingFiles;
    ESegmentReady ready = ESegmentReady::NotYet;
    while (!Stop && (ready = Shared->WaitFor(path)) == ESegmentReady::NotYet) {
    }
    --Shared->AwaitingFiles;
    if (ready == ESegmentReady::Never) failure = "a segment was never fetched: " + path;
    return ready == ESegmentReady::Ready;
  }

  // Each call pushes one chunk or ends the stream. A 2.5 MiB segment gives chunks of 1, 1 and 0.5
  // MiB; the next call reads 0 bytes, closes the file and goes on to the following one in the same
  // loop. A chunk therefore never spans two files, and an empty file is passed over.
  static void OnNeedData(GstAppSrc* source, guint, gpointer data) {
    TFeed& feed = *static_cast<TFeed*>(data);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, ChunkBytes, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    ssize_t got = 0;
    std::string failure;
    while (got == 0) {
      if (feed.File < 0) {
        if (feed.Next >= feed.Files.size()) break;
        const std::string& path = feed.Files[feed.Next++];
        if (!feed.Await(path, failure)) break;
        feed.File = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (feed.File < 0) {
          failure = "cannot open " + path + ": " + strerror(errno);
          break;
        }
      }
      do got = read(feed.File, map.data, ChunkBytes);
      while (got < 0 && errno == EINTR);
      // Zero bytes means the end of this file, so the loop moves on; a negative count is a real
      // error and leaves the loop with its reason.
      if (got <= 0) {
        if (got < 0) failure = std::string("cannot read a segment: ") + strerror(errno);
        close(feed.File);
        feed.File = -1;
        if (got < 0) break;
      }
    }
    gst_buffer_unmap(buffer, &map);
    if (got <= 0) {
      gst_buffer_unref(buffer);
      // The error goes out before the end of stream. The bus handler runs inside the post, so the
      // error text is stored before any queue is marked ended, and a broken run can't pass for a
      // complete one.
      if (!failure.empty()) {
        GError* error = g_error_new_literal(GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_READ, failure.c_str());
        gst_element_post_message(GST_ELEMENT(source), gst_message_new_error(GST_OBJECT(source), error, nullptr));
        g_error_free(error);
      }
      gst_app_src_end_of_stream(source);
      return;
    }
    // The buffer was allocated at full chunk size; cut it to what was read, or stale bytes would
    // follow the data.
    gst_buffer_set_size(buffer, got);
    feed.Shared->Fed += static_cast<uint64_t>(got);
    gst_app_src_push_buffer(source, buffer);
  }
};

TTsRunReader::TTsRunReader(std::vector<std::string> files, bool packedAudio, bool takeVideo, bool takeAudio,
                           TTsShared& shared)
    : FFiles(std::move(files)), FPackedAudio(packedAudio), FShared(shared) {
  QueueOf(ETsStream::Video).Wanted = takeVideo;
  QueueOf(ETsStream::Audio).Wanted = takeAudio;
  // A stream that isn't wanted counts as ended from the start, so Settled doesn't wait for it. The
  // links tell the static appsink callbacks which reader and queue they serve.
  for (int kind = 0; kind < TsStreamKinds; ++kind) {
    FLinks[kind] = {this, static_cast<ETsStream>(kind)};
    FQueues[kind].Ended = !FQueues[kind].Wanted;
  }
}

TTsRunReader::~TTsRunReader() {
  {
    // Set under the lock so that a thread in OnNewSample can't check the flag, miss the change and
    // then sleep through the notification.
    std::lock_guard lock(FShared.Lock);
    FStopping = true;
  }
  if (FFeed) FFeed->Stop = true;
  FShared.Changed.notify_all();
  if (FPipeline) {
    // Going to NULL waits for the streaming threads, so those blocked in Await or OnNewSample must
    // have been told to stop before this. Only afterwards can the queues and the feed be released,
    // since the callbacks use both.
    gst_element_set_state(FPipeline, GST_STATE_NULL);
    gst_object_unref(FPipeline);
  }
  for (TQueue& queue : FQueues)
    for (GstSample* sample : queue.Samples) gst_sample_unref(sample);
  delete FFeed;
}

bool TTsRunReader::Start(std::string& error) {
  FPipeline = gst_pipeline_new("ts-run");
  GstElement* source = MakeElement("appsrc");
  const char* demuxerName = FPackedAudio ? "parsebin" : "tsdemux";
  GstElement* demuxer = MakeElement(demuxerName);
  if (!source || !demuxer) {
    error = std::string("GStreamer lacks ") + (source ? demuxerName : "appsrc");
    if (source) gst_object_unref(source);
    if (demuxer) gst_object_unref(demuxer);
    return false;
  }
  // The product is 4 MiB and must be a 64-bit value, because g_object_set reads its variable
  // arguments by the property's type.
  g_object_set(source, "format", GST_FORMAT_BYTES, "stream-type", GST_APP_STREAM_TYPE_STREAM, "max-bytes",
               guint64{4} * ChunkBytes, nullptr);
  if (!FPackedAudio) {  // packed audio is told by its bytes (typefind)
    GstCaps* caps = gst_caps_new_simple("video/mpegts", "systemstream", G_TYPE_BOOLEAN, TRUE, nullptr);
    g_object_set(source, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  gst_bin_add_many(GST_BIN(FPipeline), source, demuxer, nullptr);
  gst_element_link(source, demuxer);

  FFeed = new TFeed;
  FFeed->Files = FFiles;
  FFeed->Shared = &FShared;
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = TFeed::OnNeedData;
  gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, FFeed, nullptr);
  // Handlers are connected before the pipeline starts, so no pad, error or end of stream is
  // missed.
  g_signal_connect(demuxer, "pad-added", G_CALLBACK(OnPadAdded), this);
  g_signal_connect(demuxer, "no-more-pads", G_CALLBACK(OnNoMorePads), this);
  GstBus* bus = gst_element_get_bus(FPipeline);
  gst_bus_set_sync_handler(bus, OnBusMessage, this, nullptr);
  gst_object_unref(bus);
  if (gst_element_set_state(FPipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    error = "the demuxing pipeline does not start";
    return false;
  }
  return true;
}

// True when the consumer can choose its next frame: each stream has one waiting or has ended. An
// error also settles the reader, so nobody waits for frames that won't come. This and the four
// methods below take no lock; the caller must hold the shared one.
bool TTsRunReader::Settled() const {
  if (!FError.empty()) return true;
  if (!FNoMorePads) return false;
  for (const TQueue& queue : FQueues)
    if (!queue.Ended && queue.Samples.empty()) return false;
  return true;
}

// The sample still belongs to the queue; the pointer holds only until Pop or GiveUp.
GstSample* TTsRunReader::Peek(ETsStream stream) const {
  const TQueue& queue = QueueOf(stream);
  return queue.Samples.empty() ? nullptr : queue.Samples.front();
}

// The caller receives the queue's reference and must release it. Lowering the byte count may let a
// thread waiting in OnNewSample go on, hence the notification.
GstSample* TTsRunReader::Pop(ETsStream stream) {
  TQueue& queue = QueueOf(stream);
  if (queue.Samples.empty()) return nullptr;
  GstSample* sample = queue.Samples.front();
  queue.Samples.pop_front();
  FQueuedBytes -= gst_buffer_get_size(gst_sample_get_buffer(sample));
  FShared.Changed.notify_all();
  return sample;
}

// The queue's flag only says that no more frames will arrive; those still queued must be popped
// before the stream counts as ended here.
bool TTsRunReader::Ended(ETsStream stream) const {
  const TQueue& queue = QueueOf(stream);
  return queue.Ended && queue.Samples.empty();
}

// Marking the stream ended makes OnNewSample drop its later frames, so the other stream keeps
// flowing instead of stalling behind a queue nobody empties.
void TTsRunReader::GiveUp(ETsStream stream) {
  TQueue& queue = QueueOf(stream);
  queue.Ended = true;
  for (GstSample* sample : queue.Samples) {
    FQueuedBytes -= gst_buffer_get_size(gst_sample_get_buffer(sample));
    gst_sample_unref(sample);
  }
  queue.Samples.clear();
  FShared.Changed.notify_all();
}

// A taken stream goes through its parser (which puts the parameter sets
// before every key frame, so a new picture size after a discontinuity plays)
// into an appsink in the form the muxers take; the rest into a fakesink.
GstElement* TTsRunReader::LinkStream(GstPad* pad, const std::string& media, ETsStream stream) {
  const char* parser = nullptr;
  const char* wanted = nullptr;
  if (media == "video/x-h264") {
    parser = "h264parse";
    wanted = "video/x-h264, stream-format=avc, alignment=au";
  } else if (media == "video/x-h265") {
    parser = "h265parse";
    wanted = "video/x-h265, stream-format=hvc1, alignment=au";
  } else if (media == "audio/mpeg") {
    // Version 1 covers MP3 and its relatives; AAC carries 2 or 4. Without caps the version stays 0
    // and the stream is treated as AAC.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    int version = 0;
    if (caps) gst_structure_get_int(gst_caps_get_structure(caps, 0), "mpegversion", &version);
    if (caps) gst_caps_unref(caps);
    parser = version == 1 ? "mpegaudioparse" : "aacparse";  // ADTS becomes raw AAC, as the muxers take it
    wanted = version == 1 ? "audio/mpeg, mpegversion=1" : "audio/mpeg, stream-format=raw";
  } else if (media == "audio/x-ac3" || media == "audio/x-eac3") {
    parser = "ac3parse";
  }
  if (!parser) return nullptr;
  GstElement* parse = MakeElement(parser);
  GstElement* sink = MakeElement("appsink");
  if (!parse || !sink) {
    if (parse) gst_object_unref(parse);
    if (sink) gst_object_unref(sink);
    return nullptr;
  }
  // Only the two video parsers have this property.
  if (stream == ETsStream::Video) g_object_set(parse, "config-interval", -1, nullptr);
  // Frames are handed over as fast as they are demuxed, not at playback speed.
  g_object_set(sink, "sync", FALSE, "emit-signals", FALSE, nullptr);
  if (wanted) {
    GstCaps* caps = gst_caps_from_string(wanted);
    g_object_set(sink, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = OnNewSample;
  callbacks.eos = OnEos;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &FLinks[static_cast<int>(stream)], nullptr);
  gst_bin_add_many(GST_BIN(FPipeline), parse, sink, nullptr);
  gst_element_link(parse, sink);
  // The sink is started before the parser, so it is ready when the first data arrives. The caller
  // links the demuxer's pad last.
  gst_element_sync_state_with_parent(sink);
  gst_element_sync_state_with_parent(parse);
  return parse;
}

void TTsRunReader::OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
  auto* reader = static_cast<TTsRunReader*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  std::string media = gst_caps_get_size(caps) > 0 ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
  gst_caps_unref(caps);
  GstElement* first = nullptr;
  bool video = media.rfind("video/", 0) == 0, audio = media.rfind("audio/", 0) == 0;
  if (video || audio) {
    ETsStream stream = video ? ETsStream::Video : ETsStream::Audio;
    bool take;
    {
      std::lock_guard lock(reader->FShared.Lock);
      TQueue& queue = reader->QueueOf(stream);
      // The first pad of a kind takes the slot; a second audio track, for example, goes to the
      // fakesink.
      take = queue.Wanted && !queue.Linked;
      queue.Linked = queue.Linked || take;
    }
    if (take) {
      first = reader->LinkStream(pad, media, stream);
      if (!first) {
        std::lock_guard lock(reader->FShared.Lock);
        // Freeing the slot lets a later pad of this kind take it, or lets NoMoreStreams mark the
        // queue ended.
        reader->QueueOf(stream).Linked = false;
      }
    }
  }
  if (!first) {
    first = MakeElement("fakesink");
    // Without async off, a stream that never delivers a buffer could hold up the pipeline's state
    // change.
    g_object_set(first, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(reader->FPipeline), first);
    gst_element_sync_state_with_parent(first);
  }
  GstPad* sinkPad = gst_element_get_static_pad(first, "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
}

// The caller holds the shared lock. It may run twice, at no-more-pads and at the end of the
// stream, with the same result.
void TTsRunReader::NoMoreStreams() {
  FNoMorePads = true;
  for (TQueue& queue : FQueues)
    if (!queue.Linked) queue.Ended = true;  // the run has no such stream, or none the program reads
}

void TTsRunReader::OnNoMorePads(GstElement*, gpointer data) {
  auto* reader = static_cast<TTsRunReader*>(data);
  {
    std::lock_guard lock(reader->FShared.Lock);
    reader->NoMoreStreams();
  }
  reader->FShared.Changed.notify_all();
}

GstFlowReturn TTsRunReader::OnNewSample(GstAppSink* sink, gpointer data) {
  auto* link = static_cast<TSinkLink*>(data);
  TTsRunReader& reader = *link->Reader;
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  std::unique_lock lock(reader.FShared.Lock);
  // Blocking here holds back the demuxer, which limits how much is kept in memory. Both streams
  // count towards the same byte total.
  reader.FShared.Changed.wait(lock, [&] { return reader.FStopping || !reader.Full(); });
  if (reader.FStopping) {
    gst_sample_unref(sample);
    return GST_FLOW_FLUSHING;
  }
  // Checked after the wait, because GiveUp may have run meanwhile.
  if (reader.QueueOf(link->Stream).Ended) {  // given up: read and dropped
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
  reader.QueueOf(link->Stream).Samples.push_back(sample);
  reader.FQueuedBytes += gst_buffer_get_size(gst_sample_get_buffer(sample));
  lock.unlock();
  reader.FShared.Changed.notify_all();
  return GST_FLOW_OK;
}

void TTsRunReader::OnEos(GstAppSink*, gpointer data) {
  auto* link = static_cast<TSinkLink*>(data);
  TTsRunReader& reader = *link->Reader;
  {
    std::lock_guard lock(reader.FShared.Lock);
    // Frames already queued stay there for the consumer.
    reader.QueueOf(link->Stream).Ended = true;
  }
  reader.FShared.Changed.notify_all();
}

GstBusSyncReply TTsRunReader::OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* reader = static_cast<TTsRunReader*>(data);
  bool changed = false;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    std::lock_guard lock(reader->FShared.Lock);
    // The first error is kept, since later ones are often just its consequences.
    if (reader->FError.empty()) reader->FError = ErrorText(message);
    changed = true;
  } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
    // The demuxer has pushed all it had: a stream that never came has ended.
    std::lock_guard lock(reader->FShared.Lock);
    reader->NoMoreStreams();
    changed = true;
  }
  if (changed) reader->FShared.Changed.notify_all();
  return GST_BUS_DROP;
}

}  // namespace tavikon::streams
