#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace vesk {

namespace engine {
class Platform;
}
namespace services::video {
class Service;
}

// The device's link to the video channel service, alive for the whole run on
// the "App" element: it asks for the camera and microphone until they are
// granted and passes the app's pause and quit events on to the room screen.
class AgoraHandler final : public engine::Component {
 public:
  AgoraHandler(engine::Platform& platform, services::video::Service& videoService,
               std::string appId);
  ~AgoraHandler() override;

  // Asks the room screen to create its video engine with appId.
  void StartLoadingEngine();

  // Requests every permission not granted yet; a refused one is asked for
  // again next frame.
  void Update() override;

  services::video::Service& VideoService() const { return videoService_; }

  const std::vector<std::string> permissionList;
  // The video service's application identifier (a setting).
  const std::string appId;
  // True when the app goes to the background, false when it comes back.
  engine::Event<bool> ApplicationPaused;
  engine::Event<> ApplicationQuit;

 private:
  engine::Platform& platform_;
  services::video::Service& videoService_;
  engine::ListenerId pauseListener_ = 0;
  engine::ListenerId quitListener_ = 0;
};

}  // namespace vesk
