#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "backend/current_room.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/platform.h"

namespace vesk {

namespace services::backend {
class Service;
}
namespace services::video {
class Service;
}
class MainApp;
class ProjectClient;

// How one device is set up.
struct AppInstanceSettings {
  engine::PlatformSettings platform;
  bool demoVersion = false;
  // The video service's application identifier: 32 hexadecimal characters.
  std::string videoAppId = "6f3a9c1e8b2d4f07a5c9e1b3d7f2a846";
};

// One device: its own platform, backend client and main-thread queue, the
// scene's root component and its link to the video channel service. The host
// drives it one frame at a time.
class AppInstance {
 public:
  AppInstance(services::backend::Service& service, services::video::Service& videoService,
              AppInstanceSettings settings);
  // A device without the video channel service: its room screen cannot join a
  // room's channel. Kept for the callers that do not pass the service yet.
  AppInstance(services::backend::Service& service, AppInstanceSettings settings);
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
  AppInstance(services::backend::Service& service, services::video::Service* videoService,
              AppInstanceSettings settings);

  engine::Platform platform_;
  backend_client::BackendClient backend_;
  CurrentRoom currentRoom_;
  MainApp* root_ = nullptr;
};

}  // namespace vesk
