#include "video/agora_handler.h"

#include "app/main_app.h"
#include "app/view_manager.h"
#include "platform/engine/element.h"
#include "platform/engine/platform.h"
#include "room_screen/game_room_view.h"

namespace vesk {

AgoraHandler::AgoraHandler(engine::Platform& platform, services::video::Service& videoService,
                           std::string appId)
    : permissionList{"android.permission.RECORD_AUDIO", "android.permission.CAMERA"},
      appId(std::move(appId)),
      platform_(platform),
      videoService_(videoService) {
  pauseListener_ = platform_.ApplicationPause().AddListener(
      [this](bool paused) { ApplicationPaused.Invoke(paused); });
  quitListener_ = platform_.ApplicationQuit().AddListener([this] { ApplicationQuit.Invoke(); });
}

AgoraHandler::~AgoraHandler() {
  platform_.ApplicationPause().RemoveListener(pauseListener_);
  platform_.ApplicationQuit().RemoveListener(quitListener_);
}

void AgoraHandler::StartLoadingEngine() {
  // The root component sits on the same element and holds the screens.
  const auto* root = element().GetComponent<MainApp>();
  if (root == nullptr || root->viewManager == nullptr) return;
  if (auto* room = root->viewManager->GetView<GameRoomView>()) room->LoadEngine(appId);
}

void AgoraHandler::Update() {
  auto& permissions = platform_.Permissions();
  for (const std::string& permission : permissionList) {
    if (!permissions.HasPermission(permission)) permissions.RequestPermission(permission);
  }
}

}  // namespace vesk
