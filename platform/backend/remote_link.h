#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/backend/service_link.h"
#include "services/backend/json_tree.h"
#include "services/backend/tree_path.h"

namespace vesk::net {
class ServerConnection;
}

namespace vesk::backend_client::detail {

// A vesk-server through the device's connection (docs/PROTOCOL.md). The
// server holds the session; the client keeps the token that resumes it
// after a reconnection, and each subscribed subtree, which it brings up to
// date with the changes the server sends and hands on whole, as the embedded
// service would.
class RemoteLink final : public ServiceLink,
                         public std::enable_shared_from_this<RemoteLink> {
 public:
  static std::shared_ptr<RemoteLink> Make(std::shared_ptr<net::ServerConnection> connection);

  Task<Session> CreateAccount(const std::string& email, const std::string& password) override;
  Task<Session> SignIn(const std::string& email, const std::string& password) override;
  void EndSession(const std::string& session) override;
  Task<void> SendPasswordReset(const std::string& email) override;
  Task<JsonValue> Read(const std::string& session, const std::string& path) override;
  Task<void> Write(const std::string& session, const std::string& path,
                   nlohmann::ordered_json value) override;
  Task<void> WriteJson(const std::string& session, const std::string& path,
                       const std::string& json) override;
  std::uint64_t Subscribe(const std::string& session, const std::string& path, ChangeSink sink,
                          Refusal refused) override;
  void Unsubscribe(std::uint64_t id) override;
  void LogEvent(const std::string& session, const std::string& name) override;
  // When the server refuses to resume the session after a reconnection.
  void OnSessionLost(SessionLost lost) override;

 private:
  using Json = nlohmann::ordered_json;
  struct Subscription {
    services::backend::TreePath path;
    ChangeSink sink;
    Refusal refused;
    std::uint64_t serverId = 0;
    std::uint64_t seq = 0;
    // The server has answered it once; before that, the connection sends
    // the first request again after a break.
    bool answered = false;
    // The subtree as the server last said it, in stored form, at path.
    services::backend::JsonTree tree;
  };

  explicit RemoteLink(std::shared_ptr<net::ServerConnection> connection)
      : connection_(std::move(connection)) {}
  void Attach();

  Task<Session> SignInWith(Json request);
  Task<void> Ask(Json request);
  // (Re)subscribes local id with the server; fresh tells a resubscription
  // after a reconnection or a gap, whose subtree is handed on once when it
  // differs from the one kept.
  void Send(std::uint64_t id, bool first, bool fresh);
  void OnPush(const Json& message);
  void OnReopened();
  void Deliver(Subscription& subscription);

  std::shared_ptr<net::ServerConnection> connection_;
  std::mutex mutex_;
  std::string token_;  // resumes the session; empty: none
  std::string handle_;  // the session's name as the client holds it
  std::uint64_t sessions_ = 0;
  SessionLost sessionLost_;
  std::map<std::uint64_t, std::shared_ptr<Subscription>> subscriptions_;
  std::map<std::uint64_t, std::uint64_t> byServerId_;
  std::uint64_t nextId_ = 1;
};

}  // namespace vesk::backend_client::detail
