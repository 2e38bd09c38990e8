#pragma once
// STAND-IN until the follower lands: the shape the page glue codes against.
#include <glib.h>

#include <cstdint>
#include <functional>
#include <string>

#include "streams/StreamBuild.h"

namespace tavikon::follow {

struct TFollowRequestContext {
  std::string PageUrl;
  std::string UserAgent;
};
using TCookieLookup = std::function<void(const std::string& url, std::function<void(std::string cookieHeader)>)>;
struct TFollowLimits {
  uint64_t MaxBytes;
  unsigned PerHost = 2;
  unsigned StallSeconds = 30;
  unsigned Tries = 3;
};
struct TFollowProgress {
  uint64_t BytesDone = 0;
  uint64_t BytesExpected = 0;
  double Fraction = 0;
};
struct TFollowResult {
  bool Ok = false;
  std::string Error;
  TBuiltStream Stream;
};
class TManifestFollower {
 public:
  TManifestFollower(std::string manifestUrl, std::string manifestBody, std::string contentType,
                    TFollowRequestContext context, TCookieLookup cookies, TFollowLimits limits,
                    std::string scratchFolderUtf8, std::function<void(const TFollowProgress&)> progress,
                    std::function<void(TFollowResult)> done);
  void Start();
  ~TManifestFollower();

 private:
  static gboolean OnTick(gpointer self);
  std::string FUrl, FFolder;
  TCookieLookup FCookies;
  std::function<void(const TFollowProgress&)> FProgress;
  std::function<void(TFollowResult)> FDone;
  guint FTimer = 0;
  int FTicks = 0;
};

}  // namespace tavikon::follow
