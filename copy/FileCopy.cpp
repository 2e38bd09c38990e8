#include "copy/FileCopy.h"

#include "copy/CopyRate.h"
#include "copy/CopyThread.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

constexpr uint32_t kChunkSize = 1024;
constexpr uint32_t kMessageSize = 1000;

}  // namespace

TWVFileCopy::~TWVFileCopy() { EndCopy(); }

bool TWVFileCopy::BothFilesOpen() const {
  return FExistingHandle != INVALID_HANDLE_VALUE && FNewHandle != INVALID_HANDLE_VALUE;
}

void TWVFileCopy::SetExistingFile(const std::string& value) {
  if (!BothFilesOpen() && value != FExistingFile)
    FExistingFile = value;
}

void TWVFileCopy::SetNewFile(const std::string& value) {
  if (!BothFilesOpen() && value != FNewFile)
    FNewFile = value;
}

void TWVFileCopy::SetBreakPoint(uint32_t value) {
  if (!BothFilesOpen() && value != FBreakPoint)
    FBreakPoint = value;
}

void TWVFileCopy::Start() {
  // A second pacing thread would serve the same files twice as fast and
  // outlive the reference to it.
  if (FThreadHandle != INVALID_THREAD_HANDLE) return;
  FBreakPoint = 0;
  if (!OpenFile(FExistingHandle, FExistingFile, GENERIC_READ, OPEN_EXISTING)) return ReportError();
  if (!OpenFile(FNewHandle, FNewFile, GENERIC_WRITE, CREATE_NEW)) return ReportErrorAndClose(FExistingHandle);
  if (BeginCopy()) Fire(FOnStart);
}

void TWVFileCopy::Restore() {
  if (FThreadHandle != INVALID_THREAD_HANDLE) return;
  if (!OpenFile(FExistingHandle, FExistingFile, GENERIC_READ, OPEN_EXISTING)) return ReportError();
  if (!OpenFile(FNewHandle, FNewFile, GENERIC_WRITE, OPEN_EXISTING)) return ReportErrorAndClose(FExistingHandle);
  if (!SeekToBreakPoint(FExistingHandle) || !SeekToBreakPoint(FNewHandle)) return ReportError();
  if (BeginCopy()) Fire(FOnRestore);
}

void TWVFileCopy::Stop() {
  EndCopy();
  Fire(FOnStop);
}

void TWVFileCopy::Cancel() {
  EndCopy();
  if (!DeleteFileA(FNewFile)) return ReportError();
  Fire(FOnCancel);
}

void TWVFileCopy::CopyChunk(TCopyThread& sender) {
  if (FThreadHandle == INVALID_THREAD_HANDLE) return;
  try {
    CopyNextChunk();
  } catch (...) {
    // An event handler failed inside the chunk. The copy ends here, as after
    // a failed write, so no thread and no open file is left behind; the error
    // itself goes on to the application's error report. A copy that the
    // handler started anew is not this one and goes on.
    if (FCopyThread == &sender) EndCopy();
    throw;
  }
}

void TWVFileCopy::CopyNextChunk() {
  char buffer[kChunkSize];
  uint32_t read = 0;
  if (!ReadFile(FExistingHandle, buffer, kChunkSize, read)) {
    ReportError();
    return EndCopy();
  }
  if (read == 0) {
    EndCopy();
    return Fire(FOnFinish);
  }
  uint32_t written = 0;
  if (!WriteFile(FNewHandle, buffer, read, written)) {
    ReportError();
    return EndCopy();
  }
  FBreakPoint += written;
  if (FOnCopyProgress) FOnCopyProgress(*this, FFileSize, FBreakPoint, CopyRate(FBreakPoint, FFileSize));
}

void TWVFileCopy::EndCopy() {
  if (FThreadHandle != INVALID_THREAD_HANDLE) {
    // The thread frees itself once told; it is never touched again.
    FCopyThread->Terminate();
    FThreadHandle = INVALID_THREAD_HANDLE;
    FCopyThread = nullptr;
  }
  CloseFile(FExistingHandle);
  CloseFile(FNewHandle);
}

bool TWVFileCopy::BeginCopy() {
  FFileSize = GetFileSize(FExistingHandle, nullptr);
  if (FFileSize == INVALID_FILE_SIZE) {
    ReportError();
    return false;
  }
  FCopyThread = TCopyThread::Create(TThreadPriority::Normal);
  FThreadHandle = FCopyThread->Handle();
  // Its first request is served only once this event has returned to the
  // main loop, so setting the handler after the thread started loses nothing.
  FCopyThread->FOnCopyChunk = [this](TCopyThread& sender) { CopyChunk(sender); };
  return true;
}

void TWVFileCopy::ReportError() {
  uint32_t code = GetLastError();
  char buffer[kMessageSize];
  std::string msg = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, code, 0, buffer, kMessageSize) > 0
                        ? std::string(buffer)
                        : Gb18030("未知错误，代码 ") + std::to_string(code) + "\n";
  if (FOnError) FOnError(*this, msg, code);
}

void TWVFileCopy::ReportErrorAndClose(THandle& handle) {
  try {
    ReportError();
  } catch (...) {
    CloseFile(handle);
    throw;
  }
  CloseFile(handle);
}

bool TWVFileCopy::OpenFile(THandle& handle, const std::string& path, uint32_t access, uint32_t creation) {
  // A file left open by a failed start is used as it is: the target is
  // neither created nor opened again.
  if (handle == INVALID_HANDLE_VALUE) handle = CreateFileA(path, access, 0, creation, FILE_ATTRIBUTE_NORMAL);
  return handle != INVALID_HANDLE_VALUE;
}

bool TWVFileCopy::SeekToBreakPoint(THandle handle) {
  // The distance is signed without a high part: a break point of 2^31 or
  // more is a negative seek and fails.
  return SetFilePointer(handle, static_cast<int32_t>(FBreakPoint), nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

void TWVFileCopy::Fire(const TNotifyEvent& event) {
  if (event) event(*this);
}

void TWVFileCopy::CloseFile(THandle& handle) {
  if (handle == INVALID_HANDLE_VALUE) return;
  CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

}  // namespace tavikon
