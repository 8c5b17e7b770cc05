#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/video/endpoint.h"

namespace vesk {

namespace engine {
class Platform;
}

// The device's link to the video channel service, alive for the whole run on
// the "App" element: it asks for the camera and microphone until they are
// granted and passes the app's pause and quit events on to the room screen.
class AgoraHandler final : public engine::Component {
 public:
  AgoraHandler(engine::Platform& platform, video_client::Endpoint videoService, std::string appId);
  ~AgoraHandler() override;

  // Asks the room screen to create its video engine with appId
  // (EngineRequested).
  void StartLoadingEngine();

  // Requests every permission not granted yet; a refused one is asked for
  // again next frame.
  void Update() override;

  video_client::Endpoint VideoService() const { return videoService_; }

  const std::vector<std::string> permissionList;
  // The video service's application identifier (a setting).
  const std::string appId;
  // True when the app goes to the background, false when it comes back.
  engine::Event<bool> ApplicationPaused;
  engine::Event<> ApplicationQuit;
  // The room screen makes its video engine with this application id.
  engine::Event<const std::string&> EngineRequested;

 private:
  engine::Platform& platform_;
  video_client::Endpoint videoService_;
  engine::ListenerId pauseListener_ = 0;
  engine::ListenerId quitListener_ = 0;
};

}  // namespace vesk
