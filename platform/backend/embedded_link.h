/*
 * Declares the link used when the backend service lives in the same process. It implements the
 * common link interface by calling the service through a reference, so callers need not know which
 * kind of link they hold.
 */
#pragma once

#include "platform/backend/service_link.h"

namespace vesk::backend_client::detail {

// The embedded service of the process, called directly.
class EmbeddedLink final : public ServiceLink {
 public:
  explicit EmbeddedLink(services::backend::Service& service) : service_(service) {}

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
  // The process's own service ends a session only when its client asks.
  void OnSessionLost(SessionLost) override {}

 private:
  // Borrowed, not owned: the service must outlive this link, because every call goes through this
  // reference without a check.
  services::backend::Service& service_;
};

}  // namespace vesk::backend_client::detail
