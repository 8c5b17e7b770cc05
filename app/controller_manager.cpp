/*
 * Builds the controllers with the device's factory, storing the whole list before the first Init,
 * so GetController already finds every controller.
 */
#include "app/controller_manager.h"

#include "app/project_client.h"

namespace vesk {

ControllerManager::~ControllerManager() = default;

void ControllerManager::Init() {
  controllersList.clear();
  if (client_.Environment().parts.makeControllers) {
    controllersList = client_.Environment().parts.makeControllers(client_);
  }
  for (auto& controller : controllersList) controller->Init();
}

}  // namespace vesk
