/*
 * Sets the default profile and guards the signed-in account with a mutex; the getter returns a
 * copy, which stays valid after unlocking.
 */
#include "app/profile_manager.h"

namespace vesk {

void ProfileManager::Init() { _mainProfile = userProfile("Username", 0, 0); }

std::optional<backend_client::User> ProfileManager::signedInUser() const {
  std::lock_guard lock(userMutex_);
  return signedInUser_;
}

void ProfileManager::SetSignedInUser(std::optional<backend_client::User> user) {
  std::lock_guard lock(userMutex_);
  signedInUser_ = std::move(user);
}

}  // namespace vesk
