/*
 * Keeps the graphic's visibility in step with isOn_; SetIsOn stores the value before listeners
 * run, so a listener that sets the same value again stops at the equality check.
 */
#include "platform/engine/toggle.h"

namespace vesk::engine {

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  isOn_ = on;
  ShowGraphic();
  onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  ShowGraphic();
}

void Toggle::ShowGraphic() {
  if (Element* mark = graphic.Get()) mark->SetActive(isOn_);
}

void Toggle::Start() {
  ShowGraphic();
}

bool Toggle::OnPointerDown(const PointerEvent&) {
  return true;
}

bool Toggle::OnPointerClick(const PointerEvent&) {
  if (interactable) SetIsOn(!isOn_);
  return true;
}

}  // namespace vesk::engine
