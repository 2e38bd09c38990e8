#include "streams/StreamBuild.h"

namespace tavikon {

TBuildResult BuildStream(const std::vector<TRecordedBuffer>&, const std::string&,
                         const std::function<void(double)>&, const std::atomic<bool>&) {
  TBuildResult result;
  result.Error = "building a stream is not there yet";
  return result;
}

}  // namespace tavikon
