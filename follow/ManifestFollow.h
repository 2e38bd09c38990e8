#pragma once
// STAND-IN until the manifest readers land: only what the page glue calls.
#include <string>

namespace tavikon::follow {
bool IsManifestResponse(const std::string& url, const std::string& contentType);
}  // namespace tavikon::follow
