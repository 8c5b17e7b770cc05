#pragma once

#include "platform/engine/component.h"

namespace vesk::engine {

// A box the size of the element's rectangle, found by Platform::OverlapPoint.
class Collider2D final : public Component {
 public:
  Collider2D() { SetPassive(); }
  // Higher is drawn on top; touch dispatchers sort hits by it.
  int sortingOrder = 0;

  bool OverlapPoint(Vec2 worldPoint) const;
};

}  // namespace vesk::engine
