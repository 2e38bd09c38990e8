/*
 * Answers each call with a failed read, whatever its arguments.
 */
#include "follow/Sidx.h"

namespace tavikon::follow {

TSidxRead ReadSidx(std::string_view, uint64_t, size_t) { return {false, "not read yet", {}}; }

}  // namespace tavikon::follow
