#pragma once

#include <cstdint>
#include <vector>

#include "platform/video/camera_source.h"

namespace vesk::video_client {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(Rgb, Rgb) = default;
};

// The camera of a device without one: the participant's own colour, its uid
// in big dark digits in the middle, and a white ball circling the centre, so
// that a tile visibly lives, and above the middle the uid and the picture's
// number as a FrameMark for machines. The corners always show the plain
// colour.
class GeneratedCamera : public CameraSource {
 public:
  bool Capture(const CaptureRequest& request, std::vector<std::uint8_t>& rgba) override;

  // The colour of uid's picture: a bright, saturated hue spread by the uid.
  static Rgb ColourOf(Uid uid);
};

}  // namespace vesk::video_client
