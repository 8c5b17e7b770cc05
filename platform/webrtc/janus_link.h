#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vesk::webrtc {

// One WebSocket to a Janus server (subprotocol "janus-protocol"): requests
// matched to their answers by transaction, the rest handed on as events, and
// the session's keepalive. It runs a thread of its own; every handler runs
// there, in the order messages arrive. Send and Request may be called from
// any thread; after the link ended they do nothing.
class JanusLink {
 public:
  using Json = nlohmann::json;
  using Handler = std::function<void(const Json& message)>;

  struct Settings {
    // ws://HOST:PORT[/PATH]
    std::string url;
    // A connection and its upgrade that take longer fail.
    std::chrono::milliseconds connectTimeout{3000};
    // Janus drops a session it hears nothing of for 60 s.
    std::chrono::milliseconds keepalive{20000};
  };

  // Connects at once on the link's thread. onOpen runs once the socket is
  // upgraded, onEvent for every message that answers no request, onEnd once
  // when the link fails or the server closes it (not after Close).
  JanusLink(Settings settings, std::function<void()> onOpen, Handler onEvent,
            std::function<void(const std::string& reason)> onEnd);
  // Closes and joins the thread.
  ~JanusLink();
  JanusLink(const JanusLink&) = delete;
  JanusLink& operator=(const JanusLink&) = delete;

  // Sends message with a fresh transaction; answer runs with the first reply
  // carrying it that is not an "ack" (for a plugin message, the plugin's
  // event), or with {"janus": "error", ...} when the link ends first.
  void Request(Json message, Handler answer);
  void Send(Json message);
  // From now on a keepalive for session goes out every keepalive period.
  void KeepAlive(std::uint64_t session);
  // Ends the link; no handler runs afterwards.
  void Close();

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

// A field of a Janus message, or empty / 0 when it is missing or of another
// type: nothing a server sends may throw on the link's thread.
std::string TextOf(const nlohmann::json& message, const char* key);
std::uint64_t NumberOf(const nlohmann::json& message, const char* key);

// The error a failed Janus answer carries ({"janus":"error"} or a plugin
// event with "error"), or empty when it succeeded.
std::string JanusError(const nlohmann::json& answer);

}  // namespace vesk::webrtc
