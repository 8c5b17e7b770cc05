#pragma once

#include "platform/engine/component.h"
#include "platform/engine/event.h"

namespace vesk::engine {

// A click runs onClick's listeners when the button is interactable;
// onClick.Invoke() runs them whatever the state. The keyboard reaches a button
// too (see InputDispatcher): Tab focuses it, Enter presses it.
class Button : public Component, public PointerHandler {
 public:
  bool interactable = true;
  // Escape presses it: the close, back or acknowledge button of a popup.
  bool isCancel = false;
  Event<> onClick;

  bool OnPointerDown(const PointerEvent&) override;
  bool OnPointerClick(const PointerEvent&) override;
};

}  // namespace vesk::engine
