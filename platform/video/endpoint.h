#pragma once

#include <memory>
#include <string>

namespace vesk::services::video {
class Service;
}
namespace vesk::net {
class ServerConnection;
}

namespace vesk::video_client {

// How a device's pictures and voice reach a Janus server when its vesk-server
// names one (see docs/PROTOCOL.md, videoJoin).
struct MediaRoute {
  // Used instead of the Janus the server names; empty: the server's.
  std::string janus;
  // An address the ICE agent gathers on besides what it finds itself (a
  // loopback-range address in a test's network namespace); empty: none.
  std::string iceAddress;
  // The others' voices are played on the machine's sound output (a device
  // in a window); otherwise dropped.
  bool playVoices = false;
  // The machine's camera and microphone, when it has them, are the device's
  // (a device in a window); otherwise the generated camera and silence.
  bool captureDevices = false;
};

// Where a device's video channels are. The app is handed one and gives it to
// its VideoEngine; only the program that sets the devices up knows what
// stands behind it: the embedded channel service of the process, or the
// control part of a vesk-server reached through the device's connection
// (pictures do not pass through it).
class Endpoint {
 public:
  // The embedded service; it must outlive every engine made from here.
  Endpoint(services::video::Service& service) : service_(&service) {}  // NOLINT: implicit
  explicit Endpoint(std::shared_ptr<net::ServerConnection> server, MediaRoute media = {})
      : server_(std::move(server)), media_(std::move(media)) {}

  // Null for a server.
  services::video::Service* EmbeddedService() const { return service_; }
  // Null for the embedded service.
  const std::shared_ptr<net::ServerConnection>& Server() const { return server_; }
  const MediaRoute& Media() const { return media_; }

 private:
  services::video::Service* service_ = nullptr;
  std::shared_ptr<net::ServerConnection> server_;
  MediaRoute media_;
};

}  // namespace vesk::video_client
