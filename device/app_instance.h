#pragma once

#include <optional>
#include <string>

#include "records/current_room.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/endpoint.h"
#include "platform/engine/platform.h"
#include "platform/video/endpoint.h"

namespace vesk {

class MainApp;
class ProjectClient;

// How one device is set up.
struct AppInstanceSettings {
  engine::PlatformSettings platform;
  bool demoVersion = false;
  // The video service's application identifier: 32 hexadecimal characters.
  std::string videoAppId = "6f3a9c1e8b2d4f07a5c9e1b3d7f2a846";
};

// One device: its own platform, backend client, main-thread queue and
// current room, the scene's root component with the app's screens and
// controllers, and its link to the video channels. The host drives it one
// frame at a time. It is where the app is put together: the only place that
// names every screen.
class AppInstance {
 public:
  // Without a video endpoint the room screen cannot join a room's channel
  // (the backend's tests need none).
  AppInstance(backend_client::Endpoint backend, std::optional<video_client::Endpoint> video,
              AppInstanceSettings settings);
  ~AppInstance();
  AppInstance(const AppInstance&) = delete;
  AppInstance& operator=(const AppInstance&) = delete;

  void RunFrame(float dt) { platform_.RunFrame(dt); }

  engine::Platform& Platform() { return platform_; }
  backend_client::BackendClient& Backend() { return backend_; }
  engine::MainThreadQueue& MainThread() { return platform_.MainThread(); }
  MainApp& Root() { return *root_; }
  // The registry; null until the first frame has run start-up.
  ProjectClient* Client() const;

 private:
  // First, so that it goes last: whatever the client's last completions and
  // the app's objects still touch at the end is there.
  CurrentRoom currentRoom_;
  engine::Platform platform_;
  backend_client::BackendClient backend_;
  MainApp* root_ = nullptr;
};

}  // namespace vesk
