// Following a DASH manifest: read at once, but for the indexes of
// SegmentBase representations, which it waits for.
#pragma once

#include <string>
#include <string_view>

#include "manifests/DashManifest.h"
#include "manifests/ManifestReading.h"

namespace tavikon::follow {

class TDashFollow final : public TManifestReading {
 public:
  TDashFollow(const std::string& manifestUrl, std::string_view body);
  std::vector<TResource> Waiting() const override;
  void Take(const TResource& resource, std::string_view body, const std::string& base) override;

 private:
  void JoinWhenComplete();

  TDashManifest FManifest;
  bool FJoined = false;
};

}  // namespace tavikon::follow
