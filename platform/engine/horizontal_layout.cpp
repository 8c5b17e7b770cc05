/*
 * Lays out active children in two passes, the first summing the width they need and the second
 * placing them from the left edge.
 */
#include "platform/engine/horizontal_layout.h"

#include <cmath>

#include "platform/engine/element.h"

namespace vesk::engine {

void HorizontalLayout::Rebuild() {
  Element& self = element();
  float total = paddingLeft + paddingRight;
  int placed = 0;
  for (const auto& child : self.children()) {
    if (!child->activeSelf()) continue;
    total += child->size().x * std::fabs(child->localScale().x) + (placed > 0 ? spacing : 0);
    ++placed;
  }
  if (fitWidth) self.SetSize({total, self.size().y});
  // Widths 100 and 50, spacing 10 and side paddings of 5 fit a width of 170: x starts at -80 and
  // the centres land at -30 and 55.
  float x = -self.size().x * 0.5f + paddingLeft;
  const float y = (paddingBottom - paddingTop) * 0.5f;
  for (const auto& child : self.children()) {
    if (!child->activeSelf()) continue;
    const float width = child->size().x * std::fabs(child->localScale().x);
    child->SetLocalPosition({x + width * 0.5f, y, child->localPosition().z});
    x += width + spacing;
  }
}

}  // namespace vesk::engine
