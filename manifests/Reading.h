// What a reader gives back: its value, or the one-line reason it refuses the
// input ("live stream", "DRM (...)", "malformed playlist: ...").
#pragma once

#include <string>
#include <utility>

namespace tavikon::follow {

template <typename T>
struct TRead {
  T Value{};
  std::string Why;  // empty when read
  bool Ok() const { return Why.empty(); }
};

template <typename T>
TRead<T> Refused(std::string why) {
  return {T{}, std::move(why)};
}

}  // namespace tavikon::follow
