#pragma once

#include <memory>
#include <vector>

#include "app/interfaces.h"

namespace vesk {

class ProjectClient;

// Creates the backend controller (the device's AppParts make it) and
// initialises the controllers.
class ControllerManager final : public IManager {
 public:
  explicit ControllerManager(ProjectClient& client) : client_(client) {}
  ~ControllerManager() override;

  void Init() override;

  template <class T>
  T* GetController() const {
    for (const auto& controller : controllersList) {
      if (auto* match = dynamic_cast<T*>(controller.get())) return match;
    }
    return nullptr;
  }

  std::vector<std::unique_ptr<IController>> controllersList;

 private:
  ProjectClient& client_;
};

}  // namespace vesk
