#pragma once

#include "platform/engine/component.h"
#include "platform/engine/element.h"
#include "platform/engine/event.h"

namespace vesk::engine {

// A two-state mark. A click flips it when interactable; onValueChanged runs
// on every change of isOn made through SetIsOn or a click.
class Toggle : public Component, public PointerHandler {
 public:
  bool interactable = true;
  Event<bool> onValueChanged;
  // The check mark: shown exactly while the toggle is on (may be empty).
  ElementRef graphic;

  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  void Start() override;
  bool OnPointerDown(const PointerEvent&) override;
  bool OnPointerClick(const PointerEvent&) override;

 private:
  void ShowGraphic();
  bool isOn_ = false;
};

}  // namespace vesk::engine
