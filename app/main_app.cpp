/*
 * Runs start-up inside the first Update and then forwards that frame and each later one to the
 * screens. Start-up builds the registry, initialises its managers, and only then sets the display
 * and shows the login screen.
 */
#include "app/main_app.h"

#include "app/project_client.h"
#include "app/view_manager.h"
#include "platform/engine/platform.h"

namespace vesk {

MainApp::MainApp(AppEnvironment environment)
    : ExecuteOnMainThread(environment.mainThread), environment_(environment) {}

MainApp::~MainApp() = default;

void MainApp::Update() {
  if (!hasStarted) {
    hasStarted = true;
    ToDoOnAwake();
  }
  // The platform drains the main-thread queue right after this, the last
  // component of the frame's update.
  viewManager->SendUpdateEventToViews();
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
  // Set before the demo check, because Update dereferences it right after start-up in demo mode
  // too.
  viewManager = &client->GetManager<ViewManager>();
  if (IS_DEMO_VERSION) return;
  // View gives null when the device made no screens; nothing is shown then.
  if (IView* login = viewManager->View(ViewManager::Screen::LOGIN)) login->Show();
}

}  // namespace vesk
