/*
 * Passes the calls of the public class on to the ServiceCore it owns, so that users of the class
 * depend on neither the core's members nor its headers. The functions here take no locks and keep
 * nothing between calls; checks, locking and storage happen behind core_. Views are passed as they
 * are, and the core's tasks come back unchanged.
 */
#include "services/backend/service.h"

#include <utility>

#include "services/backend/service_core.h"

namespace vesk::services::backend {

Service::Service(ServiceSettings settings)
    : core_(std::make_unique<ServiceCore>(std::move(settings))) {}

// Defaulted here, where ServiceCore is a complete type: the unique_ptr has to delete it, and the
// header merely declares the class.
Service::~Service() = default;

Task<Session> Service::CreateAccount(std::string_view email, std::string_view password) {
  return core_->CreateAccount(email, password);
}
Task<Session> Service::SignIn(std::string_view email, std::string_view password) {
  return core_->SignIn(email, password);
}
void Service::EndSession(std::string_view token) {
  core_->EndSession(token);
}
Task<void> Service::SendPasswordReset(std::string_view email) {
  return core_->SendPasswordReset(email);
}
Task<void> Service::ResetPassword(std::string_view token, std::string_view newPassword) {
  return core_->ResetPassword(token, newPassword);
}

std::string Service::IssueResumeToken(std::string_view session, std::chrono::seconds lifetime) {
  return core_->IssueResumeToken(session, lifetime);
}

Task<Session> Service::ResumeSession(std::string_view resumeToken) {
  return core_->ResumeSession(resumeToken);
}
void Service::SetSessionOrigin(std::string_view session, std::string origin) {
  core_->SetSessionOrigin(session, std::move(origin));
}

void Service::DropResumeToken(std::string_view resumeToken) {
  core_->DropResumeToken(resumeToken);
}

Task<JsonValue> Service::Read(std::string_view session, std::string_view path) {
  return core_->Read(session, path);
}
Task<void> Service::Write(std::string_view session, std::string_view path,
                          nlohmann::ordered_json value) {
  // The core takes value by reference and turns it into stored form before its call returns, so it
  // is enough that the parameter lives until the end of this function.
  return core_->Write(session, path, value);
}
Task<void> Service::WriteJson(std::string_view session, std::string_view path,
                              std::string_view json) {
  return core_->WriteJson(session, path, json);
}
Task<void> Service::Remove(std::string_view session, std::string_view path) {
  // The null pointer becomes a JSON null, so a removal is a write of null and meets the same
  // session check, rules, size check and injected failure as other writes.
  return core_->Write(session, path, nullptr);
}

SubscribeResult Service::Subscribe(std::string_view session, std::string_view path,
                                   ChangeSink sink, ChangeForm form) {
  return core_->Subscribe(session, path, std::move(sink), form);
}
void Service::Unsubscribe(std::uint64_t id) {
  core_->Unsubscribe(id);
}

void Service::LogEvent(std::string_view session, std::string_view name) {
  core_->LogEvent(session, name);
}

void Service::SetSilent(bool silent) {
  core_->SetSilent(silent);
}
void Service::FailNextWrite(std::string message) {
  core_->FailNextWrite(std::move(message));
}
bool Service::Flush() {
  return core_->Flush();
}
Task<void> Service::Stored() {
  return core_->Stored();
}

void Service::WhenStored(std::function<void(bool stored)> done) {
  core_->WhenStored(std::move(done));
}
std::size_t Service::ChildCount(std::string_view path) const {
  return core_->ChildCount(path);
}
std::optional<StoreProblem> Service::StorageProblem() const {
  return core_->StorageProblem();
}

}  // namespace vesk::services::backend
