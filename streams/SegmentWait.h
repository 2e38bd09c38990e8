// How a build that starts while a presentation's segments are still being
// fetched learns that a segment file is whole on disk.
#pragma once

#include <functional>
#include <string>

namespace tavikon::streams {

enum class ESegmentReady { Ready, NotYet, Never };

// Waits a short while (a tenth of a second or so) for the file; the build
// asks again while it is NotYet, and stops reading on Never.
using TSegmentWait = std::function<ESegmentReady(const std::string& file)>;

}  // namespace tavikon::streams
