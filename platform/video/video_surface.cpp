/*
 * Copies the newest frame of one uid from the engine to a RawImage, at most gameFps_ times per
 * second. Update asks the engine for the frame, skips one already shown, crops it to the element's
 * shape and hands over the pixels. The engine is held weakly, so a surface neither keeps it alive
 * nor needs it to exist.
 */
#include "platform/video/video_surface.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/element.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"

namespace vesk::video_client {
namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// The centred part of frame with the shape of the element (hidden mode).
Picture CropToShape(const video_protocol::Frame& frame, engine::Vec2 shape) {
  int width = frame.width;
  int height = frame.height;
  if (shape.x > 0 && shape.y > 0) {
    const double wanted = static_cast<double>(shape.x) / shape.y;
    // Example: a 640 x 360 frame on a square element has wanted 1 against 1.78, so the width
    // becomes 360 and 140 columns are cut from each side.
    if (wanted > static_cast<double>(frame.width) / frame.height) {
      height = std::clamp(static_cast<int>(std::lround(frame.width / wanted)), 1, frame.height);
    } else {
      width = std::clamp(static_cast<int>(std::lround(frame.height * wanted)), 1, frame.width);
    }
  }
  const auto& source = *frame.rgba;
  if (width == frame.width && height == frame.height) return {width, height, source};
  std::vector<std::uint8_t> cropped(static_cast<std::size_t>(width) * height * 4);
  const int left = (frame.width - width) / 2;
  const int top = (frame.height - height) / 2;
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int y = 0; y < height; ++y) {
    const auto from = source.begin() + (static_cast<std::size_t>(top + y) * frame.width + left) * 4;
    std::copy_n(from, row, cropped.begin() + y * row);
  }
  return {width, height, std::move(cropped)};
}

}  // namespace

VideoSurface::VideoSurface(VideoEngine& engine) : engine_(engine.weak_from_this()) {}

void VideoSurface::SetForUser(Uid uid) {
  uid_ = uid;
  // Serials of different uids may coincide, so the old one must not hide the new user's first
  // frame.
  shownSerial_ = 0;
  pacer_.Restart();
}

void VideoSurface::SetVideoSurfaceType(VideoSurfaceType) {}

bool VideoSurface::SetGameFps(int fps) {
  if (fps < 1 || fps > 1000) {
    if (IsAttached()) platform().Log().Error("video: SetGameFps refused: 1..1000 per second");
    return false;
  }
  gameFps_ = fps;
  return true;
}

void VideoSurface::Update() {
  if (!pacer_.Due(platform().Time().time, 1.0 / gameFps_)) return;
  const auto engine = engine_.lock();
  if (!engine) return;
  const video_protocol::Frame frame = engine->SurfaceFrame(uid_);
  if (!frame || frame.serial == shownSerial_) return;
  auto* image = element().GetComponent<engine::RawImage>();
  if (image == nullptr) {
    // Reported once per surface, not at every update.
    if (!std::exchange(toldNoRawImage_, true)) {
      platform().Log().Error("video: the surface on " + element().name() + " has no RawImage");
    }
    return;
  }
  Picture picture;
  switch (engine->RenderModeFor(uid_)) {
    case RenderMode::Hidden:
      picture = CropToShape(frame, element().size());
      break;
  }
  image->SetPixels(picture.width, picture.height, std::move(picture.rgba));
  // Recorded only once the pixels are set, so a frame that found no RawImage is tried again.
  shownSerial_ = frame.serial;
}

}  // namespace vesk::video_client
