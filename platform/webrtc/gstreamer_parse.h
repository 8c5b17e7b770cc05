#pragma once

#include <gst/gst.h>

#include <string>

namespace vesk::webrtc {

// A GError's message, freeing it; "unknown" for none.
std::string ErrorText(GError* error);

// The elements of a description in a bin of their own (its unlinked pads
// ghosted on it when asked); null with problem when an element is missing.
GstElement* ParseBin(const std::string& description, bool ghostPads, std::string& problem);

}  // namespace vesk::webrtc
