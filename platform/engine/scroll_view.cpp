/*
 * Converts between a normalised scroll position and the local position of the content's centre,
 * and moves the content for drags and the wheel. FrameOf measures content and viewport afresh on
 * each call, so a resize between two calls is taken into account. The setters and MoveContent
 * place content through PlaceFor, and the getters invert it with PositionOf. Drags depend on
 * lastPointer_, which OnBeginDrag sets and OnDrag then advances.
 */
#include "platform/engine/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/platform.h"

namespace vesk::engine {
namespace {

// Where content of length `length` sits (centre, in viewport units) for a
// normalised position; content that fits stays at the start.
float PlaceFor(float position, float length, float viewport) {
  // With length 1000 and viewport 400 the excess is 600, so position 0 gives 300 and position 1
  // gives -300. With length 100 and viewport 300 it is -200, and the centre stays at -100 whatever
  // the position.
  const float excess = length - viewport;
  if (excess <= 0) return excess * 0.5f;
  return excess * 0.5f - std::clamp(position, 0.0f, 1.0f) * excess;
}

float PositionOf(float centre, float length, float viewport) {
  const float excess = length - viewport;
  // Content that fits has no range to divide by, so it reports 0.
  if (excess <= 0) return 0;
  return std::clamp((excess * 0.5f - centre) / excess, 0.0f, 1.0f);
}

struct Frame {
  Element* content;
  Vec2 contentSize;
  Vec2 viewportSize;
};

// Nothing when no content is set. Sizes are in the viewport's units, with the scale made absolute
// so that mirrored content still has a positive length.
std::optional<Frame> FrameOf(const ScrollView& view) {
  Element* content = view.content.Get();
  if (content == nullptr) return std::nullopt;
  const Element* viewport = content->parent() != nullptr ? content->parent() : &view.element();
  const Vec3 scale = content->localScale();
  return Frame{content,
               {content->size().x * std::fabs(scale.x), content->size().y * std::fabs(scale.y)},
               viewport->size()};
}

}  // namespace

float ScrollView::horizontalNormalizedPosition() const {
  const auto frame = FrameOf(*this);
  if (!frame) return 0;
  return PositionOf(frame->content->localPosition().x, frame->contentSize.x, frame->viewportSize.x);
}

void ScrollView::SetHorizontalNormalizedPosition(float value) {
  const auto frame = FrameOf(*this);
  if (!frame) return;
  Vec3 p = frame->content->localPosition();
  p.x = PlaceFor(value, frame->contentSize.x, frame->viewportSize.x);
  frame->content->SetLocalPosition(p);
}

float ScrollView::verticalNormalizedPosition() const {
  const auto frame = FrameOf(*this);
  if (!frame) return 0;
  return PositionOf(frame->content->localPosition().y, frame->contentSize.y, frame->viewportSize.y);
}

void ScrollView::SetVerticalNormalizedPosition(float value) {
  const auto frame = FrameOf(*this);
  if (!frame) return;
  Vec3 p = frame->content->localPosition();
  p.y = PlaceFor(value, frame->contentSize.y, frame->viewportSize.y);
  frame->content->SetLocalPosition(p);
}

Vec2 ScrollView::LocalPoint(Vec2 screenPoint) const {
  const Element* content = this->content.Get();
  const Element& viewport =
      content != nullptr && content->parent() != nullptr ? *content->parent() : element();
  // A point that cannot be converted becomes lastPointer_, which makes the movement in OnDrag zero
  // rather than a jump.
  return platform()
      .MainCamera()
      .ScreenPointToLocalPointInRectangle(viewport, screenPoint)
      .value_or(lastPointer_);
}

bool ScrollView::OnBeginDrag(const PointerEvent& event) {
  if (!IsActiveAndEnabled() || !content) return false;
  dragging_ = true;
  // From where the pointer was before this first movement.
  lastPointer_ = LocalPoint(event.position - event.delta);
  return true;
}

bool ScrollView::OnDrag(const PointerEvent& event) {
  if (!IsActiveAndEnabled()) return false;
  // A drag that comes without a begin starts here, so its first delta still counts.
  if (!dragging_) OnBeginDrag(event);
  const Vec2 pointer = LocalPoint(event.position);
  const Vec2 moved = pointer - lastPointer_;
  lastPointer_ = pointer;
  return MoveContent(moved);
}

bool ScrollView::OnScroll(const PointerEvent& event) {
  if (!IsActiveAndEnabled() || !content) return false;
  // Turning towards the end moves the content back, so what follows comes in.
  const Vec2 notches = event.delta;
  Vec2 moved{-notches.x * wheelStep, -notches.y * wheelStep};
  // One notch down (y = -1) with a wheelStep of 120 gives x = -120, which moves the content left,
  // towards position 1.
  if (horizontal && !vertical) moved = {(notches.y - notches.x) * wheelStep, 0};
  return MoveContent(moved);
}

bool ScrollView::MoveContent(Vec2 moved) {
  const auto frame = FrameOf(*this);
  if (!frame) return false;
  Vec3 p = frame->content->localPosition();
  // Content stays within its scroll range, as the normalised positions say.
  if (horizontal) {
    p.x += moved.x;
    const float from = PlaceFor(0, frame->contentSize.x, frame->viewportSize.x);
    const float to = PlaceFor(1, frame->contentSize.x, frame->viewportSize.x);
    // from is the larger bound when content overflows (300 against -300), hence min and max; for
    // content that fits both are equal and pin it.
    p.x = std::clamp(p.x, std::min(from, to), std::max(from, to));
  }
  if (vertical) {
    p.y += moved.y;
    const float from = PlaceFor(0, frame->contentSize.y, frame->viewportSize.y);
    const float to = PlaceFor(1, frame->contentSize.y, frame->viewportSize.y);
    p.y = std::clamp(p.y, std::min(from, to), std::max(from, to));
  }
  frame->content->SetLocalPosition(p);
  return true;
}

bool ScrollView::OnEndDrag(const PointerEvent&) {
  const bool was = dragging_;
  dragging_ = false;
  return was;
}

}  // namespace vesk::engine
