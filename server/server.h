#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/server_settings.h"

namespace vesk::services::backend {
class Service;
}

namespace vesk::server {

// vesk-server: the backend service and the video channel's control part,
// served to devices of other processes over WebSocket (docs/PROTOCOL.md),
// with /healthz and /metrics on the same port.
class Server {
 public:
  explicit Server(ServerSettings settings);
  // Stops first.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the database and the port and begins to serve. False, with one
  // line in error saying why, when the database, the TLS files or the
  // address cannot be used.
  bool Start(std::string& error);
  // "ADDRESS:PORT" as it listens, once started.
  std::string ListeningOn() const;
  std::uint16_t Port() const;

  // Takes no more connections, lets every connection's requests read so
  // far finish (writes stored), closes each as going away, and ends the
  // service, which writes what is left. Safe to call twice.
  void Stop();

  // The service it serves, once started.
  services::backend::Service& Backend();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::server
