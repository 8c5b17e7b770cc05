/*
 * Passes the platform's pause and quit events on as the handler's own and requests missing
 * permissions. The listeners hold this, so the destructor removes them by their ids; the platform
 * must outlive the handler.
 */
#include "video/agora_handler.h"

#include "platform/engine/element.h"
#include "platform/engine/platform.h"

namespace vesk {

AgoraHandler::AgoraHandler(engine::Platform& platform, video_client::Endpoint videoService,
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

// Creates nothing itself: the engine is left to whoever listens to EngineRequested.
void AgoraHandler::StartLoadingEngine() {
  EngineRequested.Invoke(appId);
}

void AgoraHandler::Update() {
  auto& permissions = platform_.Permissions();
  for (const std::string& permission : permissionList) {
    // The state is asked anew on each call, so a permission granted in the meantime is not
    // requested again.
    if (!permissions.HasPermission(permission)) permissions.RequestPermission(permission);
  }
}

}  // namespace vesk
