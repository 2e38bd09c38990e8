#include "capture/FollowedRecording.h"

#include <sys/stat.h>

#include "capture/Validators.h"
#include "platform/Gb18030.h"

namespace tavikon {
namespace {

constexpr char kWholeHeader[] = "X-Recorded-Whole";

}  // namespace

TRecordingOutcome CommitFollowedRecording(IUrlCache& cache, std::string_view pageUrl, std::string_view title,
                                          const TBuiltStream& stream) {
  TRecordingOutcome outcome;
  struct stat status {};
  if (stat(stream.File.c_str(), &status) != 0) {
    outcome.Reason = "the built file is gone";
    return outcome;
  }
  TCacheCommit commit;
  commit.UrlGb18030 = Utf8ToGb18030(RecordingEntryUrl(pageUrl, title, stream.Extension));
  commit.FileUtf8 = stream.File;
  std::string header = RecordingHeaderText(stream, static_cast<uint64_t>(status.st_size));
  // Before the blank line that ends the header text.
  header.insert(header.size() - 2, std::string(kWholeHeader) + ": 1\r\n");
  commit.HeaderText = header;
  commit.Extension = stream.Extension;
  if (uint32_t error = cache.Commit(commit)) {
    outcome.Reason = "the cache refused it (error " + std::to_string(error) + ")";
  } else {
    outcome.Committed = true;
  }
  return outcome;
}

bool IsWholeRecording(std::string_view headerText) {
  return ParseHeaderText(headerText).Header(kWholeHeader).value_or("") == "1";
}

}  // namespace tavikon
