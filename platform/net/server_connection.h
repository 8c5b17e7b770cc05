#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/net/server_address.h"

namespace vesk::net {

// One device's connection to a vesk-server (see docs/PROTOCOL.md): the hello,
// requests answered by id, the messages the server pushes, heartbeats, and
// reconnection with backoff. It runs a thread of its own; answers and pushed
// messages are handed over on that thread, in the order they arrive. All
// members are thread-safe.
class ServerConnection {
 public:
  using Json = nlohmann::ordered_json;
  using Answer = std::function<void(const Json& answer)>;

  struct Settings {
    ServerAddress address;
    // The other nodes of the same backend (vesk-server nodes sharing one
    // Redis): after a break, or a failed attempt, the next one is tried in
    // turn, and the session resumes there.
    std::vector<ServerAddress> otherNodes;
    // wss://: a PEM certificate to trust besides the system's (a server's
    // own self-signed one); empty: the system's only.
    std::string trustedCertificateFile;
    // Reconnection waits this long after the first failure, twice as long
    // after each further one, never longer than maxBackoff; each wait is
    // drawn between half and all of that.
    std::chrono::milliseconds firstBackoff{250};
    std::chrono::milliseconds maxBackoff{10000};
    // With nothing heard for this long the server is pinged; with nothing
    // heard for twice as long the connection counts as dead.
    std::chrono::milliseconds heartbeat{5000};
    // A request issued before the server has ever answered a hello fails
    // after this long ("cannot be reached").
    std::chrono::milliseconds firstContactTimeout{10000};
    // Diagnostic lines; none: standard error.
    std::function<void(std::string_view)> log;

    // Settings for the nodes of one backend: the first, then the others.
    static Settings ForNodes(const std::vector<ServerAddress>& nodes) {
      Settings settings;
      if (nodes.empty()) return settings;
      settings.address = nodes.front();
      settings.otherNodes.assign(nodes.begin() + 1, nodes.end());
      return settings;
    }
  };

  explicit ServerConnection(Settings settings);
  // Closes (see Close) and joins the thread.
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Sends request with the next id. answer runs once: with the server's
  // answer, or with {"ok": false, "error": ..., "local": true} when the
  // connection ends for good first (every failure made here, not by the
  // server, says "local"). Requests wait while the connection is down or its opening
  // hook has not called Ready, and those left unanswered by a broken
  // connection are sent again, with their ids, in the order issued.
  void Request(Json request, Answer answer);
  // The same, but sent at once on the open connection, ahead of the waiting
  // requests: for what an opening hook sends. A break fails it ("The
  // connection broke."); the hook sends it again on the next opening.
  void RequestFirst(Json request, Answer answer);

  // Runs on the connection's thread each time the server has welcomed a
  // (re)opened connection; the waiting requests go out once it calls Ready.
  // Without a hook the connection is ready at once.
  void SetOpeningHook(std::function<void()> hook);
  void Ready();

  // Runs for every message the server pushes (one that answers no request).
  void AddPushListener(std::function<void(const Json& message)> listener);
  // Runs once when the connection ends for good, with the reason.
  void AddEndListener(std::function<void(const std::string& reason)> listener);

  // Ends the connection for good: waiting requests fail, the server is told
  // with a normal close.
  void Close();
  // Fault injection: the socket is cut as a network would cut it, and the
  // connection comes back as after any break.
  void Break();

  // The address it was given first.
  const ServerAddress& Address() const;
  // How many requests wait for their answer.
  std::size_t Waiting() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vesk::net
