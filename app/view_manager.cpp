#include "app/view_manager.h"

#include "app/project_client.h"
#include "platform/engine/platform.h"
#include "room_screen/game_room_view.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"
#include "screens/start_game_question_view.h"

namespace vesk {

ViewManager::~ViewManager() = default;

void ViewManager::Init() {
  viewsList.clear();
  viewsList.push_back(std::make_unique<LoginView>(client_));
  viewsList.push_back(std::make_unique<RoomOptionsView>(client_));
  viewsList.push_back(std::make_unique<GameRoomView>(client_));
  viewsList.push_back(std::make_unique<StartGameQuestionView>(client_));
  MainCanvas = client_.Platform().FindRoot("Canvas");
}

void ViewManager::SendUpdateEventToViews() {
  for (auto& view : viewsList) view->Update();
}

void ViewManager::HideAllViews() {
  for (auto& view : viewsList) view->Hide();
}

}  // namespace vesk
