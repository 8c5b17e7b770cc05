/*
 * Creates the screens with the device's factory and finds them by position, so the factory must
 * return them in the order of the Screen enum.
 */
#include "app/view_manager.h"

#include "app/project_client.h"
#include "platform/engine/platform.h"

namespace vesk {

ViewManager::~ViewManager() = default;

void ViewManager::Init() {
  viewsList.clear();
  if (client_.Environment().parts.makeViews) viewsList = client_.Environment().parts.makeViews(client_);
  MainCanvas = client_.Platform().FindRoot("Canvas");
}

IView* ViewManager::View(Screen screen) const {
  const auto index = static_cast<std::size_t>(screen);
  // With three screens, START_GAME_QUESTION (index 3) gives null instead of reading past the end.
  return index < viewsList.size() ? viewsList[index].get() : nullptr;
}

void ViewManager::SendUpdateEventToViews() {
  for (auto& view : viewsList) view->Update();
}

void ViewManager::HideAllViews() {
  for (auto& view : viewsList) view->Hide();
}

}  // namespace vesk
