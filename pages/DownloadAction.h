#pragma once
// Saving what the browser cannot show, as the browser of old offered: the
// rules of a download apart from WebKit. Which responses are saved, what
// name the save dialog proposes, when a target is refused, and what the
// title, the progress bar and the message boxes show on the way. The GTK
// layer feeds in WebKit's download events, one download at a time.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/SaveDialog.h"
#include "platform/Shell.h"
#include "platform/Sound.h"

namespace tavikon {

// What the browser knows of a response when it decides what to do with it.
struct TResponseFacts {
  bool MainFrame = true;      // the page itself, not a frame inside it
  int Status = 200;           // the HTTP status; 0 for a local file
  bool TypeSupported = true;  // a type the browser can show
  std::string MimeType;       // lower case, without parameters
  bool Attachment = false;    // Content-Disposition: attachment
};

// Whether the response is saved rather than shown: a page's own response
// that the browser cannot show, that the server sends as an attachment, or
// that is audio or video (a clicked video is saved, as it always was, not
// played in a page of its own). Frames never start a download, nor do
// error pages: a server's answer other than 2xx is shown.
bool ShouldDownload(const TResponseFacts& response);

// The name the save dialog proposes (UTF-8): the file name the server
// suggests, else the last segment of the URL's path with its escapes
// resolved; "download" when neither gives one. Never a path: "/" and
// control characters become "_", and "." or ".." are no names.
std::string ProposedDownloadName(std::string_view urlUtf8, std::string_view suggestedUtf8);

// A finished download, for the URL cache: the response as received and the
// file its body was written to.
struct TDownloadedFile {
  std::string Url;
  int Status = 0;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string PathUtf8;
};

struct TDownloadContext {
  ITitle& Title;
  IMessageBox& MessageBox;
  ISound& Sound;
  ISaveDialog& SaveDialog;
  IProgressBar& ProgressBar;
  // Hands a finished download to the URL cache; may be empty.
  std::function<void(const TDownloadedFile&)> KeepInCache;
};

class TDownloadAction {
 public:
  explicit TDownloadAction(const TDownloadContext& context) : FContext(context) {}

  // Asks for the target of a download of urlUtf8. Returns the path chosen
  // (UTF-8), or empty when nothing is to be fetched: the dialog was
  // cancelled, the name is taken (never overwritten; the user is told), or
  // another download still runs (the user is told).
  std::string ChooseTarget(const std::string& urlUtf8, const std::string& suggestedUtf8);
  // The target file now exists; from here on a failure removes it.
  void TargetCreated() { FCreated = true; }
  // Bytes received so far, of total (0 when the size is not known).
  void Progress(uint64_t received, uint64_t total);
  // WebKit has written the body, received bytes of it, into the target. A
  // body shorter or longer than the length the response announced was cut
  // off (a server that closed the connection early): that is a failure.
  void Finished(TDownloadedFile file, uint64_t received);
  // The download stopped short for this reason (WebKit's text): the
  // partial target is removed and the user is told why.
  void Failed(const std::string& reasonUtf8);
  // The program ends while the download runs: the partial target is
  // removed, and nobody is told.
  void Abandon();

  bool Running() const { return FRunning; }

 private:
  // Ends the download; true when its partial target was removed.
  bool RemovePartialTarget();

  TDownloadContext FContext;
  bool FRunning = false;
  bool FCreated = false;
  std::string FTarget;
  uint64_t FRangeMax = 0;
};

}  // namespace tavikon
