/*
 * Owns the managers in a vector of type keys and pointers, searched from the front. Registration
 * only constructs them; InitManagers later runs their Init in the same order.
 */
#include "app/project_client.h"

#include <stdexcept>

#include "app/controller_manager.h"
#include "app/profile_manager.h"
#include "app/view_manager.h"
#include "platform/engine/platform.h"

namespace vesk {

ProjectClient::ProjectClient(AppEnvironment environment) : environment_(environment) {
  AddManager<ProfileManager>(std::make_unique<ProfileManager>(*this));
  AddManager<ViewManager>(std::make_unique<ViewManager>(*this));
  // Registered last, so the profile is loaded and the screens exist by the time the controllers
  // are created and initialised.
  AddManager<ControllerManager>(std::make_unique<ControllerManager>(*this));
}

ProjectClient::~ProjectClient() = default;

bool ProjectClient::AddManager(std::type_index key, std::unique_ptr<IManager> manager) {
  for (const auto& entry : managers_) {
    if (entry.first == key) {
      Platform().Log().Error(std::string("A manager is already registered under ") +
                             key.name());
      return false;
    }
  }
  managers_.emplace_back(key, std::move(manager));
  return true;
}

void ProjectClient::InitManagers() {
  for (auto& entry : managers_) entry.second->Init();
}

// Matches the exact type used at registration: asking for a base class such as IManager throws
// logic_error, as there is no null result to check.
IManager& ProjectClient::FindManager(std::type_index key) const {
  for (const auto& entry : managers_) {
    if (entry.first == key) return *entry.second;
  }
  throw std::logic_error(std::string("No manager registered under ") + key.name());
}

}  // namespace vesk
