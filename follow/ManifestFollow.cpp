/*
 * Answers as a follow that has already failed: it drops the manifest it is given, wants no
 * documents and keeps its plan as default-built.
 */
#include "follow/ManifestFollow.h"

namespace tavikon::follow {

class TManifestReading {
 public:
  TPresentation Plan;
};

TManifestFollow::TManifestFollow(std::string, std::string, std::string)
    : FReading(std::make_unique<TManifestReading>()) {}
// Defaulted here, where TManifestReading is complete, so that the unique_ptr can delete it.
TManifestFollow::~TManifestFollow() = default;
TManifestFollow::TManifestFollow(TManifestFollow&&) noexcept = default;
TManifestFollow& TManifestFollow::operator=(TManifestFollow&&) noexcept = default;
std::vector<TDocumentRequest> TManifestFollow::Wanted() const { return {}; }
void TManifestFollow::Give(const TResource&, std::string, const std::string&) {}
void TManifestFollow::Refresh(const std::string&) {}
bool TManifestFollow::Done() const { return false; }
bool TManifestFollow::Failed() const { return true; }
std::string TManifestFollow::Why() const { return "not read yet"; }
// The reference lives as long as the reading; a moved-from follow holds none and must not be
// asked.
const TPresentation& TManifestFollow::Plan() const { return FReading->Plan; }

bool IsManifestResponse(const std::string&, const std::string&) { return false; }

}  // namespace tavikon::follow
