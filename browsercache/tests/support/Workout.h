#pragma once
// Arbitrary bytes put in place as a browser's cache entry, then listed and
// copied out the way the program does. Shared by the tests and the fuzz
// targets.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavikon::browsercache::testing {

// The first two bytes (little-endian) say how many of the rest make `_0`;
// the others make `_s` of the same entry, when there are any.
void WorkOutChromiumEntry(const uint8_t* data, size_t size, const std::string& folder);
// The bytes make one file in entries/.
void WorkOutFirefoxEntry(const uint8_t* data, size_t size, const std::string& folder);

// What WorkOutChromiumEntry takes for an entry's two files.
std::string ChromiumWorkoutInput(const std::string& streams, const std::string& sparse);

}  // namespace tavikon::browsercache::testing
