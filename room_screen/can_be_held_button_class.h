#pragma once

#include <functional>

#include "platform/engine/component.h"

namespace vesk {

// A button that reports when it is pressed and when it is let go.
class CanBeHeldButtonClass final : public engine::Component, public engine::PointerHandler {
 public:
  std::function<void()> OnButtonPressed;
  std::function<void()> OnButtonReleased;

  bool OnPointerDown(const engine::PointerEvent&) override {
    if (OnButtonPressed) OnButtonPressed();
    return true;
  }
  bool OnPointerUp(const engine::PointerEvent&) override {
    if (OnButtonReleased) OnButtonReleased();
    return true;
  }
};

}  // namespace vesk
