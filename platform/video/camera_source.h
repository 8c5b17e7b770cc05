#pragma once

#include <cstdint>
#include <vector>

#include "protocol/video_channel.h"

namespace vesk::video_client {

// A participant of a channel, as the service assigns it.
using Uid = video_protocol::Uid;

// What the engine asks of its camera for one frame.
struct CaptureRequest {
  int width = 0;
  int height = 0;
  // Seconds of the device's clock.
  double time = 0;
  // The participant the picture is for.
  Uid uid = 0;
  // The picture's number since the engine was made, from 1.
  std::uint32_t frame = 0;
};

// Where the local picture comes from: the generated camera, or the
// machine's (device_camera.h), which scales its picture to the requested
// size.
class CameraSource {
 public:
  virtual ~CameraSource() = default;
  // Fills rgba (width * height * 4 bytes, already sized) with the picture.
  // False: no picture this time (nothing is published).
  virtual bool Capture(const CaptureRequest& request, std::vector<std::uint8_t>& rgba) = 0;
  // No picture is wanted for a while (the camera turned off, the channel
  // left): a real camera lets its device go until the next Capture.
  virtual void Release() {}
};

}  // namespace vesk::video_client
