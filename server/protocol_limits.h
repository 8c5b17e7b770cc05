#pragma once

#include <cstddef>

namespace vesk::server {

// What one connection may ask of the server (docs/PROTOCOL.md). Past a
// limit the connection is closed with a reason, or its request refused; the
// server and its other connections go on as before.
struct ProtocolLimits {
  // One message's text; a longer one closes the connection (1009).
  std::size_t messageBytes = 256 * 1024;
  // Nesting of a message's JSON; a deeper one closes the connection (1008).
  std::size_t jsonDepth = 64;
  // Text waiting to be sent to one connection; past it the client counts
  // as a slow consumer and is closed (1008).
  std::size_t sendQueueBytes = 4 * 1024 * 1024;
  // WebSocket connections from one address; more are closed (1008).
  std::size_t connectionsPerAddress = 64;
  // Requests of one connection read but not yet answered; while it has this
  // many, the server reads nothing more from it.
  std::size_t waitingRequests = 64;
  // Answers a session keeps for requests sent again after a reconnection.
  std::size_t answersKept = 256;
  // Failed sign-ins per address and per e-mail in a minute, and password
  // reset mails asked for; past them the next is refused at once.
  int attemptsPerMinute = 5;
  // Sessions one account keeps at once; a new one ends the oldest.
  std::size_t sessionsPerAccount = 16;
};

}  // namespace vesk::server
