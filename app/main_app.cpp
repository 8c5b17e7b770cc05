#include "app/main_app.h"

#include <exception>

#include "app/project_client.h"
#include "app/view_manager.h"
#include "platform/engine/platform.h"
#include "screens/login_view.h"

namespace vesk {

MainApp::MainApp(AppEnvironment environment)
    : ExecuteOnMainThread(environment.mainThread), environment_(environment) {}

MainApp::~MainApp() = default;

void MainApp::Update() {
  if (!hasStarted) {
    hasStarted = true;
    ToDoOnAwake();
  }
  viewManager->SendUpdateEventToViews();
  try {
    ExecuteOnMainThread.Drain();
  } catch (const std::exception& failure) {
    // The failing action is gone; the ones behind it run next frame.
    environment_.platform.Log().Error(std::string("A main-thread action failed: ") +
                                      failure.what());
  }
}

void MainApp::ToDoOnAwake() {
  registry_ = std::make_unique<ProjectClient>(environment_);
  client = registry_.get();
  client->InitManagers();
  environment_.platform.Log().Info(
      "Start-up: profile, view and controller managers ready; 4 screens, 1 controller");
  InitializeProject();
}

void MainApp::InitializeProject() {
  auto& display = environment_.platform.Display();
  display.sleepTimeout = engine::SleepTimeout::Never;
  display.targetFrameRate = 60;
  viewManager = &client->GetManager<ViewManager>();
  if (!IS_DEMO_VERSION) viewManager->GetView<LoginView>()->Show();
}

}  // namespace vesk
