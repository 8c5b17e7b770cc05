#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/main_thread_queue.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/platform.h"

namespace vesk {

namespace services::backend {
class Service;
}
class MainApp;
class ProjectClient;

// How one device is set up.
struct AppInstanceSettings {
  engine::PlatformSettings platform;
  bool demoVersion = false;
};

// One device: its own platform, backend client and main-thread queue, and the
// scene's root component. The host drives it one frame at a time.
class AppInstance {
 public:
  AppInstance(services::backend::Service& service, AppInstanceSettings settings);
  ~AppInstance();
  AppInstance(const AppInstance&) = delete;
  AppInstance& operator=(const AppInstance&) = delete;

  void RunFrame(float dt) { platform_.RunFrame(dt); }

  engine::Platform& Platform() { return platform_; }
  backend_client::BackendClient& Backend() { return backend_; }
  MainThreadQueue& MainThread() { return mainThread_; }
  MainApp& Root() { return *root_; }
  // The registry; null until the first frame has run start-up.
  ProjectClient* Client() const;

 private:
  engine::Platform platform_;
  MainThreadQueue mainThread_;
  backend_client::BackendClient backend_;
  engine::PhaseToken databasePhase_ = 0;
  MainApp* root_ = nullptr;
};

}  // namespace vesk
