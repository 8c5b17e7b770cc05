#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk::webrtc {

// A camera read through GStreamer: its source (v4l2src on a real device, any
// other source standing in for one) converted and scaled to RGBA at a fixed
// size and rate, of which only the newest picture is kept. It works on
// GStreamer's threads; members are thread-safe and never wait for the camera.
class GStreamerCamera {
 public:
  struct Settings {
    // A GStreamer description of the source: "v4l2src device=/dev/video0".
    std::string source;
    int width = 240;
    int height = 320;
    int frameRate = 15;
  };

  // Null with error when an element is missing or the pipeline does not
  // start.
  static std::unique_ptr<GStreamerCamera> Start(const Settings& settings, std::string& error);
  ~GStreamerCamera();
  GStreamerCamera(const GStreamerCamera&) = delete;
  GStreamerCamera& operator=(const GStreamerCamera&) = delete;

  int width() const;
  int height() const;
  // Copies the newest picture into rgba (width * height * 4 bytes, already
  // sized); false before the first one.
  bool Latest(std::vector<std::uint8_t>& rgba) const;
  // Why the camera gives no more pictures (an error, or its stream ended);
  // empty while it runs.
  std::string Problem() const;
  // Pictures received so far.
  std::uint64_t Count() const;

  struct Impl;

 private:
  explicit GStreamerCamera(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::webrtc
