/*
 * Puts one device's app together: the constructor creates the scene root and hands its root
 * component the platform, the backend, the current room and two factories, one for screens and one
 * for controllers. The factories take the registry as an argument, so they run only once there is
 * one, after construction. Until then a lost session is dropped.
 */
#include "device/app_instance.h"

#include "app/main_app.h"
#include "app/profile_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "platform/tween/tweener.h"
#include "room_screen/game_room_view.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"
#include "screens/start_game_question_view.h"
#include "video/agora_handler.h"

namespace vesk {

namespace {

// The lambdas capture nothing, so they stay callable after this function returns.
AppParts Parts() {
  AppParts parts;
  parts.makeViews = [](ProjectClient& client) {
    std::vector<std::unique_ptr<IView>> views;
    views.push_back(std::make_unique<LoginView>(client));
    views.push_back(std::make_unique<RoomOptionsView>(client));
    views.push_back(std::make_unique<GameRoomView>(client));
    views.push_back(std::make_unique<StartGameQuestionView>(client));
    return views;
  };
  parts.makeControllers = [](ProjectClient& client) {
    std::vector<std::unique_ptr<IController>> controllers;
    controllers.push_back(std::make_unique<NetworkController>(
        client.Platform(), client.Backend(), client.Room(), client.GetManager<ProfileManager>()));
    return controllers;
  };
  return parts;
}

}  // namespace

// platform_ is declared before backend_, so the queue whose address backend_ gets is built first
// and destroyed after it; swapping the members would break both.
AppInstance::AppInstance(backend_client::Endpoint backend,
                         std::optional<video_client::Endpoint> video, AppInstanceSettings settings)
    : platform_(settings.platform), backend_(backend, &platform_.MainThread()) {
  tween::Tweener::Of(platform_);
  engine::Element* app = platform_.CreateRoot("App");
  root_ = app->AddComponent<MainApp>(
      AppEnvironment{platform_, backend_, platform_.MainThread(), currentRoom_, Parts()});
  root_->IS_DEMO_VERSION = settings.demoVersion;
  // Delivered on this device's main thread, so the screens are there.
  backend_.OnSessionLost([this](const std::string& reason) {
    if (root_->client == nullptr) return;
    if (auto* login = root_->client->GetManager<ViewManager>().GetView<LoginView>()) {
      login->SessionEnded(reason);
    }
  });
  // This moves the identifier out of settings, so code that reads it belongs above.
  if (video) app->AddComponent<AgoraHandler>(platform_, *video, std::move(settings.videoAppId));
}

AppInstance::~AppInstance() = default;

// Read from the root on every call, so a null seen early does not stick.
ProjectClient* AppInstance::Client() const {
  return root_->client;
}

}  // namespace vesk
