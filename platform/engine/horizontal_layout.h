#pragma once

#include "platform/engine/component.h"

namespace vesk::engine {

// Places the active children left to right inside the rectangle, at the end
// of every frame. Widths are the children's rectangles times their x scale.
class HorizontalLayout final : public Component {
 public:
  float spacing = 0;
  float paddingLeft = 0;
  float paddingRight = 0;
  float paddingTop = 0;
  float paddingBottom = 0;
  // Resize this element's width to hold the children (a scroll view's content).
  bool fitWidth = false;

  HorizontalLayout() {
    SetPlacesChildren();
    SetPassive();
  }

  // Places the children now.
  void Rebuild();
  void PlaceChildren() override { Rebuild(); }
};

}  // namespace vesk::engine
