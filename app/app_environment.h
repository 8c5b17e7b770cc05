#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/interfaces.h"

namespace vesk {

namespace engine {
class MainThreadQueue;
class Platform;
}  // namespace engine
namespace backend_client {
class BackendClient;
}
class CurrentRoom;
class ProjectClient;

// What the shell builds the app from. The program that sets a device up
// knows the concrete screens and controllers; the shell only creates them in
// its start-up order and runs them.
struct AppParts {
  // The screens, in the view manager's order (see ViewManager::Screen).
  std::function<std::vector<std::unique_ptr<IView>>(ProjectClient&)> makeViews;
  // The controllers (the backend controller).
  std::function<std::vector<std::unique_ptr<IController>>(ProjectClient&)> makeControllers;
};

// What one device gives its app: its own platform, its backend client, its
// main-thread queue, its current room record and the parts to build. Nothing
// here is shared with another device.
struct AppEnvironment {
  engine::Platform& platform;
  backend_client::BackendClient& backend;
  engine::MainThreadQueue& mainThread;
  CurrentRoom& currentRoom;
  AppParts parts;
};

}  // namespace vesk
