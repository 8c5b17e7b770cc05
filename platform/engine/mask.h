#pragma once

#include "platform/engine/component.h"

namespace vesk::engine {

// Clips the element's children to its rectangle, for drawing and for hits.
class Mask : public Component {
 public:
  // Whether the masking element's own picture is drawn.
  bool showMaskGraphic = true;
};

}  // namespace vesk::engine
