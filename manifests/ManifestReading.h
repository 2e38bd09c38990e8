// What TManifestFollow runs for one kind of manifest, HLS or DASH.
#pragma once

#include <string>
#include <vector>

#include "manifests/Presentation.h"

namespace tavikon::follow {

class TManifestReading {
 public:
  virtual ~TManifestReading() = default;
  // The documents the reading waits for, before it fails or has its plan.
  virtual std::vector<TResource> Waiting() const = 0;
  // One of them, fetched; base: the URL its relative URLs resolve against.
  virtual void Take(const TResource& resource, std::string_view body, const std::string& base) = 0;
  virtual void Refresh(const std::string&) {}

  bool Failed() const { return !FWhy.empty(); }
  const std::string& Why() const { return FWhy; }
  const TPresentation& Plan() const { return FPlan; }
  // The first refusal stands.
  void Fail(std::string why) {
    if (FWhy.empty()) FWhy = why.empty() ? "failed" : std::move(why);
  }

 protected:
  TPresentation FPlan;

 private:
  std::string FWhy;
};

}  // namespace tavikon::follow
