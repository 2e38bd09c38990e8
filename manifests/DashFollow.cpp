#include "manifests/DashFollow.h"

#include <algorithm>

namespace tavikon::follow {

TDashFollow::TDashFollow(const std::string& manifestUrl, std::string_view body) {
  TRead<TXmlElement> mpd = ReadMpdXml(body);
  if (!mpd.Ok()) {
    Fail(mpd.Why);
    return;
  }
  TRead<TDashManifest> manifest = ReadDashManifest(mpd.Value, manifestUrl);
  if (!manifest.Ok()) {
    Fail(manifest.Why);
    return;
  }
  FManifest = std::move(manifest.Value);
  JoinWhenComplete();
}

std::vector<TResource> TDashFollow::Waiting() const {
  std::vector<TResource> waiting;
  for (const TDashIndexWait& wait : FManifest.Indexes)
    if (std::find(waiting.begin(), waiting.end(), wait.Index) == waiting.end()) waiting.push_back(wait.Index);
  return waiting;
}

void TDashFollow::Take(const TResource& resource, std::string_view body, const std::string&) {
  std::vector<TDashIndexWait>& waits = FManifest.Indexes;
  for (auto wait = waits.begin(); wait != waits.end();) {
    if (!(wait->Index == resource)) {
      ++wait;
      continue;
    }
    std::string why = TakeDashIndex(FManifest, *wait, body);
    if (!why.empty()) return Fail(why);
    wait = waits.erase(wait);
  }
  JoinWhenComplete();
}

void TDashFollow::JoinWhenComplete() {
  if (FJoined || !FManifest.Indexes.empty()) return;
  FPlan = JoinDashPeriods(std::move(FManifest));
  FJoined = true;
}

}  // namespace tavikon::follow
