#pragma once

namespace vesk {

namespace engine {
class MainThreadQueue;
class Platform;
}  // namespace engine
namespace backend_client {
class BackendClient;
}

// What one device gives its app: its own platform, its backend client and
// its main-thread queue. Nothing here is shared with another device.
struct AppEnvironment {
  engine::Platform& platform;
  backend_client::BackendClient& backend;
  engine::MainThreadQueue& mainThread;
};

}  // namespace vesk
