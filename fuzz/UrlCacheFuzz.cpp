// Arbitrary bytes as index.dat: listing and deleting must never crash, hang
// or touch anything outside the container.

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "Workout.h"

namespace {

std::string ContainerFolder() {
  std::string pattern = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/urlcache-fuzz-XXXXXX";
  return mkdtemp(pattern.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = ContainerFolder();
  tavikon::urlcache::testing::WorkOutContainer(data, size, folder);
  return 0;
}
