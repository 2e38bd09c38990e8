// The sample manifests other tests serve: each followed as a fetcher would,
// from documents of the same folder, to the plan or the refusal described in
// their README.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FollowRun.h"

namespace tavikon::follow::testing {
namespace {

namespace fs = std::filesystem;

const std::string Root = "http://127.0.0.1/samples/";

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// Every file of the samples at its URL; "NAME.FIRST-LAST" as the range FIRST-LAST of NAME.
TDocuments ServedSamples() {
  TDocuments documents;
  for (const auto& entry : fs::recursive_directory_iterator(TAVIKON_FOLLOW_SAMPLES)) {
    if (!entry.is_regular_file()) continue;
    std::string path = fs::relative(entry.path(), TAVIKON_FOLLOW_SAMPLES).generic_string();
    const size_t dot = path.rfind('.');
    const size_t dash = path.find('-', dot);
    if (dash != std::string::npos && path.find_first_not_of("0123456789-", dot + 1) == std::string::npos)
      path = path.substr(0, dot) + " bytes=" + path.substr(dot + 1);
    documents[Root + path] = ReadFile(entry.path());
  }
  return documents;
}

TEST(SamplesTest, EachSampleFollowsToItsPlanOrRefusal) {
  struct TCase {
    std::string Path;
    std::string Why;  // the refusal's beginning; empty when followed
    size_t VideoSegments;
    int Height;
    size_t AudioSegments;  // 0: no separate audio
  };
  const TCase cases[] = {
      {"hls-ts/master.m3u8", "", 3, 360, 0},
      {"hls-fmp4/master.m3u8", "", 3, 360, 3},
      {"hls-byterange/media.m3u8", "", 3, 0, 0},
      {"hls-aes/media.m3u8", "", 3, 0, 0},
      {"hls-discontinuity/media.m3u8", "", 4, 0, 0},
      {"hls-live/media.m3u8", "live stream", 0, 0, 0},
      {"hls-drm/master.m3u8", "DRM", 0, 0, 0},
      {"dash-number/manifest.mpd", "", 3, 360, 3},
      {"dash-timeline/manifest.mpd", "", 3, 360, 3},
      {"dash-list/manifest.mpd", "", 3, 360, 0},
      {"dash-segmentbase/manifest.mpd", "", 3, 360, 0},
      {"dash-multiperiod/manifest.mpd", "", 5, 360, 0},
      {"dash-dynamic/manifest.mpd", "live stream", 0, 0, 0},
      {"dash-drm/manifest.mpd", "DRM", 0, 0, 0},
  };
  const TDocuments documents = ServedSamples();
  for (const TCase& each : cases) {
    SCOPED_TRACE(each.Path);
    const TManifestFollow follow = RunFollow(Root + each.Path, documents.at(Root + each.Path), documents);
    if (!each.Why.empty()) {
      ExpectRefusal(follow, each.Why);
      continue;
    }
    ASSERT_TRUE(follow.Done()) << follow.Why();
    const TPresentation& plan = follow.Plan();
    EXPECT_EQ(plan.Video.Segments.size(), each.VideoSegments);
    EXPECT_EQ(plan.Video.Height, each.Height);
    EXPECT_EQ(plan.Audio ? plan.Audio->Segments.size() : 0u, each.AudioSegments);
    EXPECT_NEAR(plan.Duration, each.Path == "hls-discontinuity/media.m3u8" ? 16 : 10, 1e-9);
  }
}

}  // namespace
}  // namespace tavikon::follow::testing
