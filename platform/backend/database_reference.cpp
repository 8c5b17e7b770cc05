/*
 * Turns operations on a database path into jobs for the client core. Each read or write makes a
 * promise, posts a job that calls the link with the session the core supplies, and returns the
 * promise's task at once; the job later completes it with the link's result. If the core refuses
 * the job, the task fails with the closed message instead. Subscriptions skip this route and go
 * directly to the core.
 */
#include "platform/backend/database_reference.h"

#include <utility>

#include "platform/backend/client_core.h"

namespace vesk::backend_client {

namespace {

constexpr const char* kClosed = "The backend client has been closed.";

// Posts a write of value to path (null removes).
Task<void> PostWrite(const std::shared_ptr<detail::ClientCore>& core, const std::string& path,
                     nlohmann::ordered_json value) {
  Promise<void> done;
  detail::ClientCore* raw = core.get();
  // The job captures a copy of done, which completes the same task that is returned below, and a
  // plain core pointer, so a queued job does not prolong the core's life.
  const bool posted =
      core->Post([raw, done, path, value = std::move(value)](const std::string& session) {
        detail::ClientCore::Forward(raw->Link().Write(session, path, value), done);
      });
  // A refused job will not run, so without this the caller's task would stay pending.
  if (!posted) done.SetFailure(Failure{kClosed});
  return done.GetTask();
}

}  // namespace

// Appends the non-empty segments one by one, so stray slashes leave no trace: from "gameRooms",
// Child("/Players//abc/") gives "gameRooms/Players/abc". From the root no leading slash is added,
// and an empty path gives a reference to the same place.
DatabaseReference DatabaseReference::Child(std::string_view path) const {
  std::string joined = path_;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    if (!segment.empty()) {
      if (!joined.empty()) joined += '/';
      joined += segment;
    }
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return DatabaseReference(core_, std::move(joined));
}

Task<Snapshot> DatabaseReference::GetValue() const {
  Promise<Snapshot> done;
  detail::ClientCore* core = core_.get();
  const bool posted = core_->Post([core, done, path = path_](const std::string& session) {
    core->Link()
        .Read(session, path)
        .OnDone([done](const Task<services::backend::JsonValue>& read) {
          if (read.Failed()) {
            done.SetFailure(read.Error());
            return;
          }
          // A null pointer is a successful read of a place where nothing is stored; it becomes
          // exists = false with a JSON null, not a failure.
          const services::backend::JsonValue& value = read.Value();
          done.SetValue(Snapshot{value != nullptr, value ? *value : nlohmann::ordered_json()});
        });
  });
  if (!posted) done.SetFailure(Failure{kClosed});
  return done.GetTask();
}

Task<void> DatabaseReference::SetValue(std::string value) const {
  return PostWrite(core_, path_, std::move(value));
}

Task<void> DatabaseReference::SetValue(std::int64_t value) const {
  return PostWrite(core_, path_, value);
}

// The text reaches the link unparsed, unlike the other writes, which build a JSON value here.
Task<void> DatabaseReference::SetRawJsonValue(std::string json) const {
  Promise<void> done;
  detail::ClientCore* core = core_.get();
  const bool posted =
      core_->Post([core, done, path = path_, json = std::move(json)](const std::string& session) {
        detail::ClientCore::Forward(core->Link().WriteJson(session, path, json), done);
      });
  if (!posted) done.SetFailure(Failure{kClosed});
  return done.GetTask();
}

Task<void> DatabaseReference::RemoveValue() const {
  // nullptr becomes a JSON null, which the write treats as removal.
  return PostWrite(core_, path_, nullptr);
}

SubscriptionToken DatabaseReference::Subscribe(
    std::function<void(const ChangeEvent&)> handler) const {
  return core_->Subscribe(path_, std::move(handler));
}

void DatabaseReference::Unsubscribe(SubscriptionToken token) const {
  core_->Unsubscribe(token);
}

}  // namespace vesk::backend_client
