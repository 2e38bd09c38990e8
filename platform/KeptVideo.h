#pragma once
// The word that a video entered the URL cache, from the places that commit
// one (a stream recorded from a page, a whole video fetched by the browser),
// or that a video could not be kept whole (a manifest that was not
// followed), to whoever tells the user: the desktop's notices in the
// program, nobody in tests. Commits run on worker threads, so the word may
// come from any thread; the listener hands it on to its own.

#include <cstdint>
#include <memory>
#include <string>

namespace tavikon {

// How much of a video was kept: all of it, or what came before its
// recording or fetch stopped, because the disk could spare no more or
// because it was stopped.
enum class EKeptPart : uint8_t { Whole, UpToFullDisk, UpToStop };

struct TKeptVideo {
  std::string TitleUtf8;  // the page's title, or the file's name
  uint64_t Bytes = 0;     // the size of the kept file
  EKeptPart Part = EKeptPart::Whole;
  double Seconds = 0;     // the media time it holds, when it is not whole
};

struct TFailedVideo {
  std::string TitleUtf8;  // the title the video would have been filed under
  std::string Reason;     // why not, the one line standard error says
};

class IKeptVideoListener {
 public:
  virtual ~IKeptVideoListener() = default;
  // Called on the committing thread; must not block.
  virtual void VideoKept(const TKeptVideo& video) = 0;
  // Called on the thread that gave the video up; must not block.
  virtual void VideoNotKept(const TFailedVideo&) {}
};

// A media file the browser kept is worth telling of from this size on; a
// recorded stream always is.
inline constexpr uint64_t kNoteworthyMediaBytes = 1024 * 1024;

// The program's one listener, or none (nullptr). A listener that is
// replaced may still be called by a report under way.
void SetKeptVideoListener(std::shared_ptr<IKeptVideoListener> listener);

// Tells the listener, if there is one, that the video was kept: once per
// video, by the path that committed it. CommitResponseToCache
// (capture/CommitResponse.h) and BuildAndCommitRecording
// (capture/RecordingEntry.h) report what they commit themselves.
void ReportKeptVideo(const TKeptVideo& video);

// Tells the listener, if there is one, that a video the user played could
// not be kept whole: a follow of its manifest failed or was refused.
void ReportFailedVideo(const TFailedVideo& video);

}  // namespace tavikon
