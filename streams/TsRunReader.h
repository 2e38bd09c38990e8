// One run of MPEG-TS segments (files that share a timeline, as HLS segments
// between two discontinuities do) read by tsdemux and the parsers in a
// pipeline of its own; or of packed audio segments (ADTS AAC, MP3, AC-3 with
// their ID3 tags), read by parsebin. Its video and audio frames wait in queues of bounded
// size until the muxing takes them, so a long run never sits in memory.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "streams/SegmentWait.h"

namespace tavikon::streams {

enum class ETsStream { Video = 0, Audio = 1 };
inline constexpr int TsStreamKinds = 2;

// What every reader of one muxing shares: the lock over the queues, the
// signal that one of them changed, the count of bytes fed to the demuxers,
// and, for segments still being fetched, the wait for them and how many
// readers are waiting (time the muxing does not count as a stall).
struct TTsShared {
  std::mutex Lock;
  std::condition_variable Changed;
  std::atomic<uint64_t> Fed{0};
  TSegmentWait WaitFor;
  std::atomic<int> AwaitingFiles{0};
};

class TTsRunReader {
 public:
  // The frames of the first video and the first audio stream of the run, as
  // `take` says, are queued; any other stream is read and dropped.
  TTsRunReader(std::vector<std::string> files, bool packedAudio, bool takeVideo, bool takeAudio, TTsShared& shared);
  ~TTsRunReader();
  TTsRunReader(const TTsRunReader&) = delete;
  TTsRunReader& operator=(const TTsRunReader&) = delete;

  // Starts reading; false with the reason when the pipeline cannot be made.
  bool Start(std::string& error);

  // The rest is called with the shared lock held.
  // The demuxer has named its streams and each taken stream has a frame queued or has ended.
  bool Settled() const;
  // The next frame of a stream (its caps in the sample), or null when none is queued.
  GstSample* Peek(ETsStream stream) const;
  // Takes the next frame; the caller owns it.
  GstSample* Pop(ETsStream stream);
  // No more frames of this stream come in this run (also when the run has none).
  bool Ended(ETsStream stream) const;
  bool Finished() const { return Ended(ETsStream::Video) && Ended(ETsStream::Audio); }
  // The queues are full: the demuxer waits until frames are taken.
  bool Full() const { return FQueuedBytes >= MaxQueuedBytes; }
  // The muxing takes no more of this stream: when it does not come while the
  // other fills the queues, or when the file takes it from another input.
  // What is queued goes and what comes is dropped.
  void GiveUp(ETsStream stream);
  // Why the pipeline failed, or empty.
  const std::string& Error() const { return FError; }

 private:
  struct TQueue {
    bool Wanted = false;
    bool Linked = false;
    bool Ended = false;
    std::deque<GstSample*> Samples;
  };
  struct TFeed;
  // What an appsink's callbacks are given: its reader and its stream.
  struct TSinkLink {
    TTsRunReader* Reader = nullptr;
    ETsStream Stream = ETsStream::Video;
  };

  static constexpr uint64_t MaxQueuedBytes = 8u << 20;

  static void OnPadAdded(GstElement* demuxer, GstPad* pad, gpointer data);
  static void OnNoMorePads(GstElement* demuxer, gpointer data);
  static GstFlowReturn OnNewSample(GstAppSink* sink, gpointer data);
  static void OnEos(GstAppSink* sink, gpointer data);
  static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer data);

  TQueue& QueueOf(ETsStream stream) { return FQueues[static_cast<int>(stream)]; }
  const TQueue& QueueOf(ETsStream stream) const { return FQueues[static_cast<int>(stream)]; }
  // The demuxer names no more streams: a wanted one it has not named ends. Under the lock.
  void NoMoreStreams();
  GstElement* LinkStream(GstPad* pad, const std::string& media, ETsStream stream);

  std::vector<std::string> FFiles;
  bool FPackedAudio;
  TTsShared& FShared;
  TQueue FQueues[TsStreamKinds];
  TSinkLink FLinks[TsStreamKinds];
  bool FNoMorePads = false;
  bool FStopping = false;
  uint64_t FQueuedBytes = 0;
  std::string FError;
  GstElement* FPipeline = nullptr;
  TFeed* FFeed = nullptr;
};

}  // namespace tavikon::streams
