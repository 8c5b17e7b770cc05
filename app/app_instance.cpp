#include "app/app_instance.h"

#include "app/main_app.h"
#include "platform/tween/tweener.h"

namespace vesk {

AppInstance::AppInstance(services::backend::Service& service, AppInstanceSettings settings)
    : platform_(settings.platform), backend_(service) {
  tween::Tweener::Of(platform_);
  databasePhase_ = platform_.AddFramePhase(engine::FramePhase::Database,
                                           [this] { backend_.DeliverNotifications(); });
  engine::Element* app = platform_.CreateRoot("App");
  root_ = app->AddComponent<MainApp>(AppEnvironment{platform_, backend_, mainThread_});
  root_->IS_DEMO_VERSION = settings.demoVersion;
}

AppInstance::~AppInstance() { platform_.RemoveFramePhase(databasePhase_); }

ProjectClient* AppInstance::Client() const { return root_->client; }

}  // namespace vesk
