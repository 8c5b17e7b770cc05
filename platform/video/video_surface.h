#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine/component.h"
#include "platform/video/video_engine.h"

namespace vesk::video_client {

// Raw image is the one kind of surface: the picture goes to the element's
// RawImage as an RGBA texture.
enum class VideoSurfaceType { RawImage };

// Shows a participant's live video on its element's RawImage: the latest
// frame of a uid, or of the local camera, while the component is enabled
// (its enable flag is the component's own), the engine's video and observer
// are on, and the engine lives. Disabling or
// removing it leaves the last picture in place. A picture of another shape
// than the element is cropped to fill it.
class VideoSurface : public engine::Component {
 public:
  explicit VideoSurface(VideoEngine& engine);

  // kLocalVideo (the default) shows the local camera.
  void SetForUser(Uid uid);
  void SetVideoSurfaceType(VideoSurfaceType type);
  // How often per second of the device's clock the picture may change.
  // Refused (false, with a log line) outside 1..1000.
  bool SetGameFps(int fps);

  void Update() override;

 private:
  std::weak_ptr<VideoEngine> engine_;
  Uid uid_ = kLocalVideo;
  int gameFps_ = 60;
  Pacer pacer_;
  std::uint64_t shownSerial_ = 0;
  bool toldNoRawImage_ = false;
};

}  // namespace vesk::video_client
