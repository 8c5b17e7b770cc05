/*
 * Runs a small popup that asks a yes or no question before a stored action is carried out. Show
 * builds both panels and hides the second; "Yes" runs the action and closes, "No" swaps the
 * panels, and "Ok" closes. Self tells whether a popup is up, and Show and Hide both rely on it.
 */
#include "screens/start_game_question_view.h"

#include "app/project_client.h"
#include "app/view_manager.h"
#include "platform/engine/button.h"
#include "platform/engine/platform.h"
#include "app/element_lookup.h"

namespace vesk {

namespace {

constexpr const char* kTemplate = "Prefabs/StartGameQuestionPopup";

}  // namespace

void StartGameQuestionView::Show(std::function<void()> onYesButton) {
  // Stored before the popup opens, and also when one is already open, whose "Yes" then runs the
  // new action.
  _onYesButton = std::move(onYesButton);
  Show();
}

void StartGameQuestionView::Show() {
  _viewManager = &client_.GetManager<ViewManager>();
  if (Self() != nullptr) return;
  engine::Platform& platform = client_.Platform();
  engine::Element* root = BuildScreen(platform, kTemplate, _viewManager->MainCanvas);
  if (root == nullptr) return;
  ElementLookup find(*root);
  _firstQuestion = find.Element("FirstQuestion");
  _secondQuestion = find.Element("SecondQuestion");
  _firstYesButton = find.Get<engine::Button>(_firstQuestion, "ButtonsHolder/YesButton", "Button");
  _firstNoButton = find.Get<engine::Button>(_firstQuestion, "ButtonsHolder/NoButton", "Button");
  _secondOkButton = find.Get<engine::Button>(_secondQuestion, "ButtonsHolder/OkButton", "Button");
  if (!AcceptParts(platform, "StartGameQuestionView", *root, find)) return;
  // Set only once the parts are accepted, so after a refusal Self stays null and a later Show
  // tries again.
  _self = root;
  _secondQuestion->SetActive(false);
  _firstYesButton->onClick.AddListener([this] { OnYesButtonClick(); });
  _firstNoButton->onClick.AddListener([this] { OnNoButtonClick(); });
  _secondOkButton->onClick.AddListener([this] { Hide(); });
}

void StartGameQuestionView::Hide() {
  engine::Element* self = Self();
  if (self == nullptr) return;
  self->Destroy();
  _self = {};
}

void StartGameQuestionView::OnYesButtonClick() {
  // A copy: the action may open the popup again with another action.
  if (const std::function<void()> action = _onYesButton) action();
  Hide();
}

void StartGameQuestionView::OnNoButtonClick() {
  _firstQuestion->SetActive(false);
  _secondQuestion->SetActive(true);
}

}  // namespace vesk
