#pragma once

#include <memory>

namespace vesk::services::video {
class Service;
}
namespace vesk::net {
class ServerConnection;
}

namespace vesk::video_client {

// Where a device's video channels are. The app is handed one and gives it to
// its VideoEngine; only the program that sets the devices up knows what
// stands behind it: the embedded channel service of the process, or the
// control part of a vesk-server reached through the device's connection
// (pictures do not pass through it).
class Endpoint {
 public:
  // The embedded service; it must outlive every engine made from here.
  Endpoint(services::video::Service& service) : service_(&service) {}  // NOLINT: implicit
  explicit Endpoint(std::shared_ptr<net::ServerConnection> server) : server_(std::move(server)) {}

  // Null for a server.
  services::video::Service* EmbeddedService() const { return service_; }
  // Null for the embedded service.
  const std::shared_ptr<net::ServerConnection>& Server() const { return server_; }

 private:
  services::video::Service* service_ = nullptr;
  std::shared_ptr<net::ServerConnection> server_;
};

}  // namespace vesk::video_client
