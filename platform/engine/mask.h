#pragma once

#include "platform/engine/component.h"

namespace vesk::engine {

// Clips the element's children to its rectangle, for drawing and for hits.
class Mask final : public Component {
 public:
  Mask() { SetPassive(); }
  // Whether the masking element's own picture is drawn.
  bool showMaskGraphic = true;
};

}  // namespace vesk::engine
