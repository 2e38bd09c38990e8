// Running a manifest follow to its end against documents held in memory, as
// the fetcher would run it against a server.
#pragma once

#include <map>
#include <string>

#include "manifests/ManifestFollow.h"

namespace tavikon::follow::testing {

// A document's URL, with " bytes=first-last" for a range.
std::string DocumentKey(const TResource& resource);

// DocumentKey → body.
using TDocuments = std::map<std::string, std::string>;

// Follows the manifest at url until it is done or fails, giving each document it wants from
// documents (one not there as an empty body).
TManifestFollow RunFollow(const std::string& url, const std::string& body, const TDocuments& documents);

// The follow failed, wants nothing more, and its reason is one line beginning with why.
void ExpectRefusal(const TManifestFollow& follow, const std::string& why);

}  // namespace tavikon::follow::testing
