#pragma once

#include <mutex>
#include <optional>

#include "app/interfaces.h"
#include "records/records.h"
#include "platform/backend/user.h"

namespace vesk {

class ProjectClient;

// Holds the local user profile and the signed-in account.
class ProfileManager final : public IManager {
 public:
  explicit ProfileManager(ProjectClient& client) : client_(client) {}

  // Loads the default profile: "Username", no games won or lost.
  void Init() override;

  // The local profile. Sign-in fills it on a worker thread; screens read it
  // only after the operation that wrote it has completed.
  userProfile& MainProfile() { return _mainProfile; }
  const userProfile& MainProfile() const { return _mainProfile; }

  // The signed-in account, or none. Set from worker threads, read anywhere.
  std::optional<backend_client::User> signedInUser() const;
  void SetSignedInUser(std::optional<backend_client::User> user);

 private:
  ProjectClient& client_;
  userProfile _mainProfile;
  mutable std::mutex userMutex_;
  std::optional<backend_client::User> signedInUser_;
};

}  // namespace vesk
