/*
 * Passes each operation straight to the service in the same process, with the caller's session and
 * arguments unchanged, and returns the service's own task or result. Only Subscribe adapts
 * anything: it turns the result's error into a call of the refusal callback. The link keeps no
 * session or subscription records, so the ids it returns are the service's own.
 */
#include "platform/backend/embedded_link.h"

#include <utility>

namespace vesk::backend_client::detail {

Task<ServiceLink::Session> EmbeddedLink::CreateAccount(const std::string& email,
                                                       const std::string& password) {
  return service_.CreateAccount(email, password);
}

Task<ServiceLink::Session> EmbeddedLink::SignIn(const std::string& email,
                                                const std::string& password) {
  return service_.SignIn(email, password);
}

void EmbeddedLink::EndSession(const std::string& session) {
  service_.EndSession(session);
}

Task<void> EmbeddedLink::SendPasswordReset(const std::string& email) {
  return service_.SendPasswordReset(email);
}

Task<ServiceLink::JsonValue> EmbeddedLink::Read(const std::string& session,
                                                const std::string& path) {
  return service_.Read(session, path);
}

Task<void> EmbeddedLink::Write(const std::string& session, const std::string& path,
                               nlohmann::ordered_json value) {
  return service_.Write(session, path, std::move(value));
}

Task<void> EmbeddedLink::WriteJson(const std::string& session, const std::string& path,
                                   const std::string& json) {
  return service_.WriteJson(session, path, json);
}

std::uint64_t EmbeddedLink::Subscribe(const std::string& session, const std::string& path,
                                      ChangeSink sink, Refusal refused) {
  const services::backend::SubscribeResult result =
      service_.Subscribe(session, path, std::move(sink));
  // Id 0 marks a refusal. The callback then runs on the calling thread before Subscribe returns,
  // so the caller must be ready for it before it has seen the id.
  if (result.id == 0) refused(result.error);
  return result.id;
}

void EmbeddedLink::Unsubscribe(std::uint64_t id) {
  service_.Unsubscribe(id);
}

void EmbeddedLink::LogEvent(const std::string& session, const std::string& name) {
  service_.LogEvent(session, name);
}

}  // namespace vesk::backend_client::detail
