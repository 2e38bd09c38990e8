// What every GStreamer pipeline of the streams/ code needs first: the library
// started once per process, and its error messages as one line.
#pragma once

#include <gst/gst.h>

#include <string>

namespace tavikon::streams {

// Starts GStreamer on the first call; false with the reason when it cannot start.
bool StartGStreamer(std::string& error);

// An error message of a pipeline's bus: the element, the error and its details.
std::string ErrorText(GstMessage* message);

}  // namespace tavikon::streams
