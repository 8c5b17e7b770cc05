#pragma once

#include <functional>

#include "app/interfaces.h"
#include "platform/engine/element.h"

namespace vesk {

namespace engine {
class Button;
}
class ProjectClient;
class ViewManager;

// Asks the room owner once before the first start: "Yes" runs the caller's
// action, "No" turns to a follow-up panel whose "Ok" closes the popup.
class StartGameQuestionView final : public IView {
 public:
  explicit StartGameQuestionView(ProjectClient& client) : client_(client) {}

  // Keeps onYesButton for "Yes" (until the next call replaces it), then Show().
  void Show(std::function<void()> onYesButton);
  // Opens the popup on its first panel; an open popup keeps its panel.
  void Show() override;
  void Hide() override;
  void Update() override {}

  // The live popup, or null while it is closed.
  engine::Element* Self() const { return _self.Get(); }

 private:
  void OnYesButtonClick();
  void OnNoButtonClick();

  ProjectClient& client_;
  ViewManager* _viewManager = nullptr;
  engine::ElementRef _self;
  engine::Element* _firstQuestion = nullptr;
  engine::Element* _secondQuestion = nullptr;
  engine::Button* _firstYesButton = nullptr;
  engine::Button* _firstNoButton = nullptr;
  engine::Button* _secondOkButton = nullptr;
  std::function<void()> _onYesButton;
};

}  // namespace vesk
