/*
 * Wraps GStreamer's description parser so that failures come back as plain text.
 */
#include "platform/webrtc/gstreamer_parse.h"

namespace vesk::webrtc {

std::string ErrorText(GError* error) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown";
  if (error != nullptr) g_error_free(error);
  return text;
}

GstElement* ParseBin(const std::string& description, bool ghostPads, std::string& problem) {
  GError* error = nullptr;
  // With the fatal flag a missing element yields null instead of a partial bin. The bin comes back
  // floating: whoever adds it to a parent hands it over.
  GstElement* bin = gst_parse_bin_from_description_full(description.c_str(), ghostPads, nullptr,
                                                        GST_PARSE_FLAG_FATAL_ERRORS, &error);
  if (bin == nullptr) problem = ErrorText(error);
  return bin;
}

}  // namespace vesk::webrtc
