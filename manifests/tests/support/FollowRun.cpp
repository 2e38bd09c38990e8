/*
 * Drives a follow without a network: each wanted resource becomes a text key, is looked up in the
 * map and its body handed back, until the follow ends or the rounds run out.
 */
#include "FollowRun.h"

#include <gtest/gtest.h>

namespace tavikon::follow::testing {

std::string DocumentKey(const TResource& resource) {
  if (!resource.Range) return resource.Url;
  // The last byte is inclusive: offset 800 with length 100 gives "bytes=800-899".
  return resource.Url + " bytes=" + std::to_string(resource.Range->Offset) + "-" +
         std::to_string(resource.Range->Offset + resource.Range->Length - 1);
}

TManifestFollow RunFollow(const std::string& url, const std::string& body, const TDocuments& documents) {
  TManifestFollow follow(url, body, "");
  // The cap ends a follow that keeps asking, so the result may be neither done nor failed.
  for (int round = 0; round < 10 && !follow.Done() && !follow.Failed(); ++round) {
    for (const TDocumentRequest& request : follow.Wanted()) {
      const auto document = documents.find(DocumentKey(request.Resource));
      follow.Give(request.Resource, document == documents.end() ? std::string() : document->second);
    }
  }
  return follow;
}

void ExpectRefusal(const TManifestFollow& follow, const std::string& why) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_TRUE(follow.Failed()) << "expected: " << why;
  EXPECT_FALSE(follow.Done());
  EXPECT_TRUE(follow.Wanted().empty());
  EXPECT_EQ(follow.Why().substr(0, why.size()), why) << follow.Why();
  EXPECT_EQ(follow.Why().find('\n'), std::string::npos);
}

}  // namespace tavikon::follow::testing
