#pragma once

#include "platform/engine/component.h"
#include "platform/engine/element.h"
#include "platform/engine/math.h"

namespace vesk::engine {

// Moves its content inside the viewport (the content's parent) by drags and
// by normalised positions. 0 puts the content's left (bottom) edge on the
// viewport's, 1 its right (top) edge; content that fits keeps position 0.
// The content never leaves that range.
class ScrollView : public Component, public PointerHandler {
 public:
  ElementRef content;
  bool horizontal = true;
  bool vertical = true;
  // How far one wheel notch moves the content, in the viewport's units.
  float wheelStep = 120;

  float horizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float value);
  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float value);
  bool isDragging() const { return dragging_; }

  bool OnBeginDrag(const PointerEvent& event) override;
  bool OnDrag(const PointerEvent& event) override;
  bool OnEndDrag(const PointerEvent& event) override;
  // The wheel moves the content; a view that only scrolls sideways takes
  // the common up-and-down wheel as well (down moves towards the end).
  bool OnScroll(const PointerEvent& event) override;

 private:
  // Moves the content by `moved` viewport units, within its scroll range.
  bool MoveContent(Vec2 moved);
  // The viewport-local point under a screen point.
  Vec2 LocalPoint(Vec2 screenPoint) const;
  bool dragging_ = false;
  Vec2 lastPointer_;
};

}  // namespace vesk::engine
