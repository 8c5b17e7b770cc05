#pragma once

#include <memory>

namespace vesk::services::backend {
class Service;
}
namespace vesk::net {
class ServerConnection;
}

namespace vesk::backend_client {

// Where a device's backend is. The app is handed one and gives it to its
// BackendClient; only the program that sets the devices up knows what
// stands behind it: the embedded service of the process, or a vesk-server
// reached through the device's connection.
class Endpoint {
 public:
  // The embedded service; it must outlive every client made from here.
  Endpoint(services::backend::Service& service) : service_(&service) {}  // NOLINT: implicit
  explicit Endpoint(std::shared_ptr<net::ServerConnection> server) : server_(std::move(server)) {}

  // Null for a server.
  services::backend::Service* EmbeddedService() const { return service_; }
  // Null for the embedded service.
  const std::shared_ptr<net::ServerConnection>& Server() const { return server_; }

 private:
  services::backend::Service* service_ = nullptr;
  std::shared_ptr<net::ServerConnection> server_;
};

}  // namespace vesk::backend_client
