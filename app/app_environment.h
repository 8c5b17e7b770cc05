#pragma once

namespace vesk {

namespace engine {
class MainThreadQueue;
class Platform;
}  // namespace engine
namespace backend_client {
class BackendClient;
}
class CurrentRoom;

// What one device gives its app: its own platform, its backend client, its
// main-thread queue and its current room record. Nothing here is shared with
// another device.
struct AppEnvironment {
  engine::Platform& platform;
  backend_client::BackendClient& backend;
  engine::MainThreadQueue& mainThread;
  CurrentRoom& currentRoom;
};

}  // namespace vesk
