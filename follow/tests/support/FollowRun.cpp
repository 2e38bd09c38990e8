#include "FollowRun.h"

namespace tavikon::follow::testing {

std::string DocumentKey(const TResource& resource) {
  if (!resource.Range) return resource.Url;
  return resource.Url + " bytes=" + std::to_string(resource.Range->Offset) + "-" +
         std::to_string(resource.Range->Offset + resource.Range->Length - 1);
}

TManifestFollow RunFollow(const std::string& url, const std::string& body, const TDocuments& documents) {
  TManifestFollow follow(url, body, "");
  for (int round = 0; round < 10 && !follow.Done() && !follow.Failed(); ++round) {
    for (const TDocumentRequest& request : follow.Wanted()) {
      const auto document = documents.find(DocumentKey(request.Resource));
      follow.Give(request.Resource, document == documents.end() ? std::string() : document->second);
    }
  }
  return follow;
}

}  // namespace tavikon::follow::testing
