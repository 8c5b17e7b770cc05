#pragma once

namespace vesk {

namespace engine {
class Platform;
}
namespace backend_client {
class BackendClient;
}
class MainThreadQueue;

// What one device gives its app: its own platform, its backend client and
// its main-thread queue. Nothing here is shared with another device.
struct AppEnvironment {
  engine::Platform& platform;
  backend_client::BackendClient& backend;
  MainThreadQueue& mainThread;
};

}  // namespace vesk
