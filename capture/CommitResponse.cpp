/*
 * Turns a response and its finished body file into a cache entry, or into a refusal that says why.
 * Checks that need only the response run before the file is touched; then one stat supplies the
 * size for both the length check and the report of a kept video. The entry is assembled in full
 * before cache.Commit, so every earlier return leaves the cache unasked.
 */
#include "capture/CommitResponse.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "capture/CapturePolicy.h"
#include "capture/HeaderText.h"
#include "capture/HttpDate.h"
#include "capture/MediaType.h"
#include "platform/Gb18030.h"
#include "platform/KeptVideo.h"

namespace tavikon {

TCommitOutcome CommitResponseToCache(IUrlCache& cache, const THttpResponse& response,
                                     const std::string& bodyFileUtf8, time_t now, TBodySource source) {
  if (!IsCacheableUrl(response.Url)) return {false, "not an http(s) URL the cache keeps"};
  if (response.Status != 200) return {false, "status " + std::to_string(response.Status) + " is no whole file"};
  if (HasCacheDirective(response, "no-store")) return {false, "the server forbids storing it"};
  struct stat status {};
  if (stat(bodyFileUtf8.c_str(), &status) != 0)
    return {false, "cannot read " + bodyFileUtf8 + ": " + std::strerror(errno)};
  // stat follows symbolic links, so a link to a regular file passes while a directory or pipe is
  // turned away.
  if (!S_ISREG(status.st_mode)) return {false, bodyFileUtf8 + " is no file"};
  std::string mismatch =
      BodyMismatch(response, static_cast<uint64_t>(status.st_size), std::numeric_limits<uint64_t>::max());
  if (!mismatch.empty()) return {false, mismatch};

  TCacheCommit commit;
  commit.UrlGb18030 = Utf8ToGb18030(CacheUrl(response.Url));
  commit.FileUtf8 = bodyFileUtf8;
  commit.ExpireTime = ExpireFileTime(response, now);
  commit.LastModified = LastModifiedFileTime(response);
  commit.HeaderText = IeHeaderText(response);
  const std::string contentType = response.Header("Content-Type").value_or("");
  commit.Extension = CacheExtension(response.Url, contentType);
  // Both tests must hold: a page's picture fetched whole keeps the default Keeping, and so does a
  // video the browser loaded itself.
  if (source == TBodySource::WholeFetch && IsAudioOrVideo(response.Url, contentType))
    commit.Keeping = TEntryKeeping::UntilDeleted;
  // ERROR_FILE_TOO_LARGE: kept, it would push every other entry out.
  if (uint32_t error = cache.Commit(commit); error == 223)
    return {false, "it is larger than the cache's whole size limit (error 223)"};
  else if (error)
    return {false, "the cache refused it (error " + std::to_string(error) + ")"};
  // Reached only after a successful commit, so a refused video is not reported. The source plays
  // no part here.
  const auto size = static_cast<uint64_t>(status.st_size);
  if (size >= kNoteworthyMediaBytes && IsMediaResponse(response.Url, contentType))
    ReportKeptVideo({UrlFileTitle(response.Url), size});
  return {true, ""};
}

}  // namespace tavikon
