/*
 * Decides whether a response becomes a download, proposes its file name and drives one download
 * from the save dialog to its end. ChooseTarget sets FRunning once a free target is picked,
 * TargetCreated marks the file as this download's own, Progress moves the bar, and Finished,
 * Failed or Abandon ends the run. Progress and these three do nothing while FRunning is false, so
 * an event arriving after the end changes nothing.
 */
#include "pages/DownloadAction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <optional>

#include "pages/SaveProposal.h"
#include "platform/Gb18030.h"
#include "platform/PercentEscape.h"

namespace tavikon {
namespace {

// The last segment of the URL's path, without query and fragment.
std::string_view LastPathSegment(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
    const size_t pathStart = url.find('/');
    // An address that is only a host has no segment; without this the host would become the file
    // name.
    if (pathStart == std::string_view::npos) return {};
    url.remove_prefix(pathStart);
  }
  // With no "/" left, rfind gives npos, and npos + 1 wraps to 0: the whole text is returned.
  return url.substr(url.rfind('/') + 1);
}

// Works byte by byte; bytes from 128 up are kept, so UTF-8 characters survive whole.
std::string SafeFileName(std::string name) {
  for (char& c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 32 || c == 127) c = '_';
  if (name == "." || name == "..") return {};
  return name;
}

// Whether anything at all lies at the path, a dangling link included.
bool SomethingAt(const std::string& pathUtf8) {
  struct stat st;
  return lstat(pathUtf8.c_str(), &st) == 0;
}

const std::string* HeaderValue(const std::vector<std::pair<std::string, std::string>>& headers,
                               std::string_view name) {
  // The first match wins, in any letter case. The result points into `headers` and lives no longer
  // than they do. Sizes are compared first because strncasecmp alone would accept a longer header
  // that begins with `name`.
  for (const auto& [headerName, value] : headers)
    if (headerName.size() == name.size() && strncasecmp(headerName.c_str(), name.data(), name.size()) == 0)
      return &value;
  return nullptr;
}

// The body length a response announces; none when it names none, or when
// the body came compressed (the file holds it decoded).
std::optional<uint64_t> AnnouncedLength(const std::vector<std::pair<std::string, std::string>>& headers) {
  const std::string* encoding = HeaderValue(headers, "Content-Encoding");
  if (encoding && !encoding->empty() && strcasecmp(encoding->c_str(), "identity") != 0) return std::nullopt;
  const std::string* length = HeaderValue(headers, "Content-Length");
  // Nineteen digits stay below 2^64 (about 1.8e19), so the sum below cannot overflow.
  if (!length || length->empty() || length->size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : *length) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

bool ShouldDownload(const TResponseFacts& response) {
  const bool success = response.Status == 0 || (response.Status >= 200 && response.Status < 300);
  if (!response.MainFrame || !success) return false;
  const bool media = response.MimeType.starts_with("video/") || response.MimeType.starts_with("audio/");
  return response.Attachment || !response.TypeSupported || media;
}

std::string ProposedDownloadName(std::string_view urlUtf8, std::string_view suggestedUtf8) {
  std::string name = SafeFileName(std::string(suggestedUtf8));
  // Cleaned after decoding, so that an escaped "/" ("%2F") becomes "_" too.
  if (name.empty()) name = SafeFileName(PercentDecode(LastPathSegment(urlUtf8)));
  return name.empty() ? "download" : name;
}

std::string TDownloadAction::ChooseTarget(const std::string& urlUtf8, const std::string& suggestedUtf8) {
  if (FRunning) {
    FContext.MessageBox.ShowMessage("正在下载另一个文件，请等它下载完毕再试。");
    return {};
  }
  // The dialog offers the file's own type, as a save does; a "get_video"
  // address proposes FLV video.
  std::string name = ProposedDownloadName(urlUtf8, suggestedUtf8);
  if (urlUtf8.find("get_video") != std::string::npos) name = "get_video";
  const TSaveProposal proposal = ProposeSaveName(Utf8ToGb18030(name));
  ISaveDialog& dialog = FContext.SaveDialog;
  dialog.SetFileName(Gb18030ToUtf8(proposal.FileName));
  dialog.SetFilter(Gb18030ToUtf8(proposal.Filter));
  dialog.SetDefaultExt(Gb18030ToUtf8(proposal.DefaultExt));
  dialog.SetFilterIndex(0);
  if (!dialog.Execute()) return {};

  const std::string target = dialog.FileName();
  if (SomethingAt(target)) {
    FContext.Sound.Beep();
    FContext.MessageBox.ShowMessage("文件已存在，请更换文件名重新保存！");
    return {};
  }
  // Set only after every refusal above, so a cancelled dialog or a taken name leaves the next
  // download free to start.
  FRunning = true;
  FCreated = false;
  FTarget = target;
  FRangeMax = 0;
  FContext.Title.SetTitle("正在下载");
  return target;
}

void TDownloadAction::Progress(uint64_t received, uint64_t total) {
  if (!FRunning) return;
  if (total == 0) return FContext.ProgressBar.Pulse();
  // FRangeMax starts at 0, so the first known total always sets the range; later calls set it
  // again only when the total changes.
  if (total != FRangeMax) {
    FRangeMax = total;
    FContext.ProgressBar.SetRange(0, static_cast<int64_t>(total));
  }
  FContext.ProgressBar.SetPosition(static_cast<int64_t>(std::min(received, total)));
}

void TDownloadAction::Finished(TDownloadedFile file, uint64_t received) {
  if (!FRunning) return;
  // Checked while FRunning is still true, since Failed would otherwise return without removing the
  // file or telling the user.
  if (std::optional<uint64_t> length = AnnouncedLength(file.Headers); length && *length != received)
    return Failed("连接在收到 " + std::to_string(received) + " 字节后中断，文件应有 " + std::to_string(*length) +
                  " 字节。");
  FRunning = false;
  FContext.Sound.Beep();
  FContext.Title.SetTitle("下载完毕");
  file.PathUtf8 = FTarget;
  if (FContext.KeepInCache) FContext.KeepInCache(file);
}

bool TDownloadAction::RemovePartialTarget() {
  // Cleared before anything else, so a second ending event cannot remove the file again.
  FRunning = false;
  // Only a target this download created is removed: a name that was taken
  // meanwhile is someone else's file.
  return FCreated && unlink(FTarget.c_str()) == 0;
}

void TDownloadAction::Abandon() {
  if (FRunning) RemovePartialTarget();
}

void TDownloadAction::Failed(const std::string& reasonUtf8) {
  if (!FRunning) return;
  // The target goes before the message box opens, as the text says whether it was removed.
  const bool removed = RemovePartialTarget();
  FContext.Title.SetTitle("下载失败");
  FContext.MessageBox.ShowMessage(std::string("下载没有完成") + (removed ? "，未完成的文件已删除" : "") + "。\n" +
                                  reasonUtf8);
}

}  // namespace tavikon
