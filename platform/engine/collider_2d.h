#pragma once

#include "platform/engine/component.h"

namespace vesk::engine {

// A box the size of the element's rectangle, found by Platform::OverlapPoint.
class Collider2D : public Component {
 public:
  // Higher is drawn on top; touch dispatchers sort hits by it.
  int sortingOrder = 0;

  bool OverlapPoint(Vec2 worldPoint) const;
};

}  // namespace vesk::engine
