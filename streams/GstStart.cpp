/*
 * Starts GStreamer behind a once flag, which makes concurrent first calls wait for one result, and
 * turns bus errors into text.
 */
#include "streams/GstStart.h"

#include <mutex>

namespace tavikon::streams {

bool StartGStreamer(std::string& error) {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    GError* gerror = nullptr;
    if (!gst_init_check(nullptr, nullptr, &gerror)) {
      failure = std::string("GStreamer does not start: ") + (gerror ? gerror->message : "unknown error");
      if (gerror) g_error_free(gerror);
    }
  });
  // A failed start is not tried again: later calls get the same reason. Success empties the
  // caller's error.
  error = failure;
  return failure.empty();
}

std::string ErrorText(GstMessage* message) {
  GError* gerror = nullptr;
  gchar* debug = nullptr;
  // Hands over copies, so both are freed below.
  gst_message_parse_error(message, &gerror, &debug);
  std::string text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " +
                     (gerror ? gerror->message : "error") + (debug ? std::string(" (") + debug + ")" : "");
  if (gerror) g_error_free(gerror);
  g_free(debug);
  return text;
}

}  // namespace tavikon::streams
