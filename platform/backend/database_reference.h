#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "async/task.h"
#include "platform/backend/change_event.h"
#include "platform/backend/snapshot.h"
#include "platform/backend/subscription_token.h"

namespace vesk::backend_client {

namespace detail {
class ClientCore;
}

// A path in the database of one client ("gameRooms/12345678"; the root is
// ""). Cheap to copy. Operations run on the client's worker in the order
// they were issued and their tasks end there; after the client is gone they
// fail.
class DatabaseReference {
 public:
  // The reference below this one; path is "/"-separated ("Players/abc"),
  // empty segments are ignored.
  DatabaseReference Child(std::string_view path) const;
  const std::string& Path() const { return path_; }

  Task<Snapshot> GetValue() const;
  // Each write replaces the whole subtree at this path.
  Task<void> SetValue(std::string value) const;
  Task<void> SetValue(std::int64_t value) const;
  Task<void> SetRawJsonValue(std::string json) const;
  Task<void> RemoveValue() const;

  // handler runs on the client's main thread (see BackendClient), once for
  // every write at, above or below this path (the client's own writes
  // included), in write order.
  SubscriptionToken Subscribe(std::function<void(const ChangeEvent&)> handler) const;
  void Unsubscribe(SubscriptionToken token) const;

 private:
  friend class BackendClient;
  DatabaseReference(std::shared_ptr<detail::ClientCore> core, std::string path)
      : core_(std::move(core)), path_(std::move(path)) {}

  std::shared_ptr<detail::ClientCore> core_;
  std::string path_;
};

}  // namespace vesk::backend_client
