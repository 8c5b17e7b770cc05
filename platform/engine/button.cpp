#include "platform/engine/button.h"

namespace vesk::engine {

// The button takes the press so its parents do not; a drag still goes up to
// a scroll view behind it.
bool Button::OnPointerDown(const PointerEvent&) {
  return true;
}

bool Button::OnPointerClick(const PointerEvent&) {
  if (!interactable) return true;
  onClick.Invoke();
  return true;
}

}  // namespace vesk::engine
