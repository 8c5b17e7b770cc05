#pragma once

#include <string>
#include <utility>

#include "app/element_lookup.h"
#include "platform/engine/button.h"
#include "platform/engine/element.h"
#include "platform/engine/text.h"

namespace vesk {

// The message panel of a screen ("MessageStep": a title, a description and a
// confirm button): a screen in its MESSAGE state shows the last message it
// was given, and the confirm button leads back to the state the message
// named. Every screen with a message panel holds one of these.
template <class State>
class MessagePanel {
 public:
  // The panel's parts below the screen's template root.
  void Find(ElementLookup& parts) {
    _messageGroup = parts.Element("MessageStep");
    _messageTitle = parts.Get<engine::Text>(_messageGroup, "TitleText", "Text");
    _messageDescription = parts.Get<engine::Text>(_messageGroup, "Description", "Text");
    _messageConfirmButton = parts.Get<engine::Button>(_messageGroup, "ConfirmButton", "Button");
  }

  // What ShowMessage keeps until the screen applies its MESSAGE state.
  void Set(std::string title, std::string description, bool needsButton, State previousState) {
    _messageNewTitle = std::move(title);
    _messageNewDescription = std::move(description);
    _messageButtonActive = needsButton;
    _messageButtonNextState = previousState;
  }

  // Shows the panel with the kept message, or hides it.
  void Apply(bool shown) {
    _messageGroup->SetActive(shown);
    if (!shown) return;
    _messageTitle->text = _messageNewTitle;
    _messageDescription->text = _messageNewDescription;
    _messageConfirmButton->element().SetActive(_messageButtonActive);
  }

  // Where the confirm button leads.
  State NextState() const { return _messageButtonNextState; }
  engine::Element* Group() const { return _messageGroup; }
  engine::Button* ConfirmButton() const { return _messageConfirmButton; }

 private:
  engine::Element* _messageGroup = nullptr;
  engine::Text* _messageTitle = nullptr;
  engine::Text* _messageDescription = nullptr;
  engine::Button* _messageConfirmButton = nullptr;
  std::string _messageNewTitle;
  std::string _messageNewDescription;
  bool _messageButtonActive = false;
  State _messageButtonNextState{};
};

}  // namespace vesk
