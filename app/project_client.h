#pragma once

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "app/app_environment.h"
#include "app/interfaces.h"

namespace vesk {

// The registry of managers, one per device. Every screen and controller
// reaches the shared objects through it.
class ProjectClient {
 public:
  // Builds the registry with the profile, view and controller managers,
  // registered in that order.
  explicit ProjectClient(AppEnvironment environment);
  ~ProjectClient();
  ProjectClient(const ProjectClient&) = delete;
  ProjectClient& operator=(const ProjectClient&) = delete;

  // Registers a manager under the key T; a second manager under the same key
  // is refused and logged.
  template <class T>
  bool AddManager(std::unique_ptr<IManager> manager) {
    return AddManager(std::type_index(typeid(T)), std::move(manager));
  }

  // Init() on every manager in registration order.
  void InitManagers();

  // The manager registered under T. Only registered types are ever asked for.
  template <class T>
  T& GetManager() const {
    return static_cast<T&>(FindManager(std::type_index(typeid(T))));
  }

  engine::Platform& Platform() const { return environment_.platform; }
  backend_client::BackendClient& Backend() const { return environment_.backend; }
  engine::MainThreadQueue& MainThread() const { return environment_.mainThread; }
  // The room the device is in (RoomData): one record per device, replaced
  // whole by the lobby's operations and the room's notifications.
  CurrentRoom& Room() const { return environment_.currentRoom; }
  const AppEnvironment& Environment() const { return environment_; }

 private:
  bool AddManager(std::type_index key, std::unique_ptr<IManager> manager);
  IManager& FindManager(std::type_index key) const;

  AppEnvironment environment_;
  std::vector<std::pair<std::type_index, std::unique_ptr<IManager>>> managers_;
};

}  // namespace vesk
