#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "async/task.h"
#include "services/backend/service.h"

namespace vesk::backend_client {
class Endpoint;
}

namespace vesk::backend_client::detail {

// What a client asks of the backend, whether it is the embedded service of
// the process or a vesk-server: the same operations, the same notification
// order, the same failure texts. session is the token the client holds.
class ServiceLink {
 public:
  using Session = services::backend::Session;
  using JsonValue = services::backend::JsonValue;
  using ChangeSink = services::backend::Service::ChangeSink;
  using Refusal = std::function<void(const std::string& error)>;

  virtual ~ServiceLink() = default;

  virtual Task<Session> CreateAccount(const std::string& email, const std::string& password) = 0;
  virtual Task<Session> SignIn(const std::string& email, const std::string& password) = 0;
  virtual void EndSession(const std::string& session) = 0;
  virtual Task<void> SendPasswordReset(const std::string& email) = 0;

  virtual Task<JsonValue> Read(const std::string& session, const std::string& path) = 0;
  // null removes.
  virtual Task<void> Write(const std::string& session, const std::string& path,
                           nlohmann::ordered_json value) = 0;
  virtual Task<void> WriteJson(const std::string& session, const std::string& path,
                               const std::string& json) = 0;

  // sink runs once per later write at, above or below path, in write order;
  // refused runs instead, at most once and maybe later, when the
  // subscription is refused. Gives the id to unsubscribe with (0 when it was
  // refused at once).
  virtual std::uint64_t Subscribe(const std::string& session, const std::string& path,
                                  ChangeSink sink, Refusal refused) = 0;
  virtual void Unsubscribe(std::uint64_t id) = 0;

  virtual void LogEvent(const std::string& session, const std::string& name) = 0;

  // lost runs, on any thread, with the backend's reason, when the backend
  // has ended the session the client holds without being asked (a server
  // that no longer knows it); requests made with it fail from then on.
  using SessionLost = std::function<void(const std::string& reason)>;
  virtual void OnSessionLost(SessionLost lost) = 0;
};

// The link to what endpoint names.
std::shared_ptr<ServiceLink> MakeServiceLink(const Endpoint& endpoint);

}  // namespace vesk::backend_client::detail
