#pragma once

namespace vesk::services::backend {
class Service;
}

namespace vesk::backend_client {

// Where a device's backend is. The app is handed one and gives it to its
// BackendClient; only the program that sets the devices up knows what
// stands behind it (today the embedded service of the process).
class Endpoint {
 public:
  // The embedded service; it must outlive every client made from here.
  Endpoint(services::backend::Service& service) : service_(&service) {}  // NOLINT: implicit

  services::backend::Service& EmbeddedService() const { return *service_; }

 private:
  services::backend::Service* service_;
};

}  // namespace vesk::backend_client
