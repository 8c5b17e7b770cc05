/*
 * Wires one device together. Both public constructors delegate to the private one, which creates
 * the "App" root element, gives it a MainApp and, when a video service was passed, an
 * AgoraHandler. Construction shows no screen: the app's start-up runs in the first
 * MainApp::Update.
 */
#include "app/app_instance.h"

#include "app/main_app.h"
#include "platform/tween/tweener.h"
#include "video/agora_handler.h"

namespace vesk {

AppInstance::AppInstance(services::backend::Service& service,
                         services::video::Service& videoService, AppInstanceSettings settings)
    : AppInstance(service, &videoService, std::move(settings)) {}

AppInstance::AppInstance(services::backend::Service& service, AppInstanceSettings settings)
    : AppInstance(service, nullptr, std::move(settings)) {}

// backend_ is built from platform_'s main-thread queue, so platform_ has to stay declared before
// it in the class.
AppInstance::AppInstance(services::backend::Service& service,
                         services::video::Service* videoService, AppInstanceSettings settings)
    : platform_(settings.platform), backend_(service, &platform_.MainThread()) {
  tween::Tweener::Of(platform_);
  engine::Element* app = platform_.CreateRoot("App");
  root_ = app->AddComponent<MainApp>(AppEnvironment{platform_, backend_, platform_.MainThread(), currentRoom_});
  // Must be set before the first frame, because start-up reads it once.
  root_->IS_DEMO_VERSION = settings.demoVersion;
  if (videoService != nullptr) {
    app->AddComponent<AgoraHandler>(platform_, *videoService, std::move(settings.videoAppId));
  }
}

AppInstance::~AppInstance() = default;

ProjectClient* AppInstance::Client() const {
  return root_->client;
}

}  // namespace vesk
