#pragma once
// Copies one existing file into a new one in chunks of at most 1024 bytes
// while the window stays live. A pacing thread asks the user-interface
// thread for one chunk after the other; every open, read, write and close,
// and every event, runs on the user-interface thread between its other
// events. Progress is reported after each chunk, failures with the system's
// own text and code. A copy can also resume at an offset into an existing
// target (Restore), end keeping the partial target (Stop), or end and delete
// it (Cancel).
//
// Sizes and offsets are 32-bit: sources of 4 GiB and more still copy to the
// end, but their progress figures are meaningless. Paths are GB18030.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Files.h"
#include "platform/Thread.h"

namespace tavikon {

class TCopyThread;

class TWVFileCopy {
 public:
  using TNotifyEvent = std::function<void(TWVFileCopy& sender)>;
  using TOnCopyProgress = std::function<void(TWVFileCopy& sender, uint32_t totalFileSize,
                                             uint32_t totalBytesTransferred, uint8_t rate)>;
  // `msg` is the system's text (GB18030) with its line break at the end.
  using TOnError = std::function<void(TWVFileCopy& sender, const std::string& msg, uint32_t code)>;

  TWVFileCopy() = default;
  // Ends a running copy as Stop does, without OnStop; a partial target stays.
  virtual ~TWVFileCopy();
  TWVFileCopy(const TWVFileCopy&) = delete;
  TWVFileCopy& operator=(const TWVFileCopy&) = delete;

  // The names and the break point take a new value only while at least one
  // of the two files is closed: never during a copy, nor in the state where
  // both files stayed open after a failed start.
  const std::string& ExistingFile() const { return FExistingFile; }
  void SetExistingFile(const std::string& value);
  const std::string& NewFile() const { return FNewFile; }
  void SetNewFile(const std::string& value);
  uint32_t BreakPoint() const { return FBreakPoint; }
  void SetBreakPoint(uint32_t value);

  // The events, read and written directly. Each fires on the user-interface
  // thread with this component as sender. OnStop fires after every Stop;
  // OnFinish when the end of the source is reached, after the files were
  // closed; OnError at each failure, before the clean-up that follows it.
  TNotifyEvent& OnStart() { return FOnStart; }
  TNotifyEvent& OnFinish() { return FOnFinish; }
  TNotifyEvent& OnRestore() { return FOnRestore; }
  TNotifyEvent& OnStop() { return FOnStop; }
  TNotifyEvent& OnCancel() { return FOnCancel; }
  TOnCopyProgress& OnCopyProgress() { return FOnCopyProgress; }
  TOnError& OnError() { return FOnError; }

  // Copies ExistingFile into NewFile, which must not exist yet, from offset 0.
  // Does nothing while a copy runs: one copy at a time.
  virtual void Start();
  // Resumes copying ExistingFile into the existing NewFile at BreakPoint.
  // Does nothing while a copy runs.
  virtual void Restore();
  // Ends the copy and keeps what was written.
  virtual void Stop();
  // Ends the copy and deletes NewFile, whether or not a copy was running.
  virtual void Cancel();

 private:
  bool BothFilesOpen() const;
  // Serves one request of the pacing thread.
  void CopyChunk(TCopyThread& sender);
  void CopyNextChunk();
  // The common end of a copy, and of Stop, Cancel and destruction.
  void EndCopy();
  void ReportError();
  // ReportError, then closes `handle` even when the error handler fails.
  void ReportErrorAndClose(THandle& handle);
  bool OpenFile(THandle& handle, const std::string& path, uint32_t access, uint32_t creation);
  bool SeekToBreakPoint(THandle handle);
  // Takes the source's size and starts the pacing thread; false (reported)
  // when the size cannot be had.
  bool BeginCopy();
  void Fire(const TNotifyEvent& event);
  static void CloseFile(THandle& handle);

  THandle FExistingHandle = INVALID_HANDLE_VALUE;
  THandle FNewHandle = INVALID_HANDLE_VALUE;
  std::string FExistingFile;
  std::string FNewFile;
  uint32_t FBreakPoint = 0;
  uint32_t FFileSize = 0;
  TCopyThread* FCopyThread = nullptr;
  // What tells that a copy runs.
  TThreadHandle FThreadHandle = INVALID_THREAD_HANDLE;
  TNotifyEvent FOnStart, FOnFinish, FOnRestore, FOnStop, FOnCancel;
  TOnCopyProgress FOnCopyProgress;
  TOnError FOnError;
};

}  // namespace tavikon
