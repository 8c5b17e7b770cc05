#pragma once

#include "platform/engine/element.h"

namespace vesk {

// Degrees per second of frame time, counter-clockwise on screen.
inline constexpr float kLoadingWheelSpeed = 45;

// A screen's per-frame turn of its loading wheel, while the overlay is shown.
inline void TurnLoadingWheel(const engine::Element& overlay, engine::Element& wheel, float dt) {
  if (overlay.activeSelf()) wheel.Rotate({0, 0, kLoadingWheelSpeed * dt});
}

}  // namespace vesk
