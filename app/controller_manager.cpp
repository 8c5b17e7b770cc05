#include "app/controller_manager.h"

#include "backend/network_controller.h"

namespace vesk {

ControllerManager::~ControllerManager() = default;

void ControllerManager::Init() {
  controllersList.clear();
  controllersList.push_back(std::make_unique<NetworkController>(client_));
  for (auto& controller : controllersList) controller->Init();
}

}  // namespace vesk
