#pragma once

#include <memory>

#include "app/app_environment.h"
#include "platform/engine/component.h"
#include "platform/engine/main_thread_queue.h"

namespace vesk {

class ProjectClient;
class ViewManager;

// The root component: the engine calls it once per frame. The first frame
// starts everything; every frame forwards the update to the screens, and the
// platform drains the main-thread queue right after.
class MainApp final : public engine::Component {
 public:
  static constexpr const char* GameVersion = "V 0.1";

  explicit MainApp(AppEnvironment environment);
  ~MainApp() override;

  void Update() override;

  // Set by whoever builds the scene; with it set, start-up shows no screen.
  bool IS_DEMO_VERSION = false;

  // The registry and the view manager, set during start-up.
  ProjectClient* client = nullptr;
  ViewManager* viewManager = nullptr;

  engine::MainThreadQueue& ExecuteOnMainThread;
  bool hasStarted = false;

 private:
  void ToDoOnAwake();
  void InitializeProject();

  AppEnvironment environment_;
  std::unique_ptr<ProjectClient> registry_;
};

}  // namespace vesk
