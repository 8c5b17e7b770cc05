#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace vesk::engine {

// A click runs onClick's listeners when the button is interactable;
// onClick.Invoke() runs them whatever the state.
class Button : public Component, public PointerHandler {
 public:
  bool interactable = true;
  Event<> onClick;

  bool OnPointerDown(const PointerEvent&) override;
  bool OnPointerClick(const PointerEvent&) override;
};

}  // namespace vesk::engine
