#pragma once

#include "platform/engine/component.h"

namespace vesk {

// Stretches a sprite so that chosen sides reach the edges of the camera's
// view, whatever the device's screen. It acts once, when it starts, on a
// world-space element whose Image names a sprite; the rectangle is the
// sprite's unscaled bounds.
class AlignScaleClass final : public engine::Component {
 public:
  // Which sides reach the view's edges: x the left, y the top, z the bottom,
  // w the right; exactly 1 stretches that side, anything else leaves it.
  struct Sides {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
  };
  Sides StretchToCamera;
  // Each stretch scales the other axis by the same factor.
  bool KeepAspectRatio = false;

  void Start() override { Align(); }
  void Align();
};

}  // namespace vesk
