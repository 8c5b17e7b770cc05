#pragma once

namespace vesk::services::video {
class Service;
}

namespace vesk::video_client {

// Where a device's video channels are. The app is handed one and gives it to
// its VideoEngine; only the program that sets the devices up knows what
// stands behind it (today the embedded channel service of the process).
class Endpoint {
 public:
  // The embedded service; it must outlive every engine made from here.
  Endpoint(services::video::Service& service) : service_(&service) {}  // NOLINT: implicit

  services::video::Service& EmbeddedService() const { return *service_; }

 private:
  services::video::Service* service_;
};

}  // namespace vesk::video_client
