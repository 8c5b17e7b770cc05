#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/network_threads.h"
#include "server/protocol_limits.h"
#include "services/backend/service_settings.h"
#include "services/redis_store/redis_presence.h"

namespace vesk::server {

struct ServerSettings {
  // The address and port to listen on; port 0 picks a free one.
  std::string host = "127.0.0.1";
  std::uint16_t port = 7300;
  // PEM files: with both, the port speaks TLS (wss://, https://).
  std::filesystem::path tlsCertificate;
  std::filesystem::path tlsKey;

  // The service the server serves: its data folder, its rules (see
  // GameBackendSettings) and its log, which defaults to the server's.
  services::backend::ServiceSettings backend;

  ProtocolLimits limits;
  // How often each side pings an idle connection; three times this without
  // a word from the client ends the connection.
  std::chrono::milliseconds heartbeat{5000};
  // The video channels' membership shared with the other nodes of the
  // backend (with a Redis store); none: this node's own only.
  std::shared_ptr<services::redis_store::RedisPresence> presence;
  // How long the video participant of a connection that broke waits for
  // its device to come back.
  std::chrono::milliseconds videoGrace{10000};
  // The Janus server the video channels' pictures and voices go through
  // (ws://HOST:PORT), told to every device that joins one; empty: none, and
  // the devices show no video of each other.
  std::string janus;
  // How often the video channel is asked what it has for each participant.
  std::chrono::milliseconds videoPoll{100};
  // How long a session token serves a resume after it was handed out.
  std::chrono::seconds sessionLifetime = std::chrono::hours(24);
  // How long a stop waits for the connections to finish and close.
  std::chrono::milliseconds stopTimeout{5000};

  // Threads of the network, and of password hashing (which takes ~85 ms).
  unsigned networkThreads = DefaultNetworkThreads();
  unsigned accountThreads = 2;

  // Diagnostic lines; none: standard error.
  std::function<void(std::string_view)> log;
};

}  // namespace vesk::server
