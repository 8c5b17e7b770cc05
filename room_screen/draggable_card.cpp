/*
 * Lets a hand card be pressed, clicked and dragged. The start of a drag decides its kind through
 * isDragged: a quick sideways swipe is passed to the hand's scroll view, anything else lifts the
 * card onto the page. A click or a release asks cardWasPlayed, and a refused card that was dragged
 * returns to its old place.
 */
#include "room_screen/draggable_card.h"

#include <cmath>

#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "platform/tween/tweener.h"

namespace vesk {

void DraggableCard::Start() {
  // A parent set beforehand is kept. The scroll view is looked for exactly two levels above that
  // parent.
  if (ThisParent.Empty()) ThisParent = element().parent();
  engine::Element* parent = ThisParent.Get();
  engine::Element* above = parent != nullptr ? parent->parent() : nullptr;
  engine::Element* scrollElement = above != nullptr ? above->parent() : nullptr;
  scrollRect =
      scrollElement != nullptr ? scrollElement->GetComponent<engine::ScrollView>() : nullptr;
  if (scrollRect != nullptr) scrollElement_ = scrollElement;
}

engine::ScrollView* DraggableCard::Scroll() const {
  // The raw pointer is only usable while the element that owns the component lives.
  return scrollElement_.IsAlive() ? scrollRect : nullptr;
}

void DraggableCard::ScaleTo(float xy, float seconds) {
  tween::Tweener& tweener = tween::Tweener::Of(platform());
  tweener.Cancel(element());
  const float z = element().localScale().z;
  tweener.Scale(element(), {xy, xy, z}, seconds);
}

bool DraggableCard::InHand() const {
  // A dragged card hangs under the page, so the flag has to vouch for it.
  return isDragged || (ThisParent.IsAlive() && element().parent() == ThisParent.Get());
}

bool DraggableCard::OnPointerDown(const engine::PointerEvent&) {
  if (!InHand()) return false;
  if (!isDragged) ScaleTo(kPressedScale, kScaleSeconds);
  return true;
}

bool DraggableCard::OnPointerUp(const engine::PointerEvent&) {
  if (!InHand()) return false;
  // The growth may not have begun yet (a quick click): it ends all the same.
  if (!isDragged) ScaleTo(1, kScaleSeconds);
  return true;
}

bool DraggableCard::OnPointerClick(const engine::PointerEvent&) {
  if (!InHand() || isDragged) return false;
  // A click has no drop point, so it counts as over the table.
  const bool played = cardWasPlayed && cardWasPlayed(Model, element(), true);
  platform().Log().Info(std::string("Clicked, was played ") + (played ? "True" : "False"));
  return true;
}

bool DraggableCard::OnBeginDrag(const engine::PointerEvent& event) {
  if (!InHand()) return false;
  ScaleTo(1, kScaleSeconds);
  if (engine::ScrollView* scroll = Scroll();
      scroll != nullptr && std::fabs(event.delta.x) > kSwipeThreshold) {
    // With the flag off, OnDrag and OnEndDrag pass the rest of the gesture to the scroll view too.
    isDragged = false;
    scroll->OnBeginDrag(event);
    return true;
  }
  isDragged = true;
  // Must be read before the change of parent, which would lose the place in the hand.
  handIndex_ = element().GetSiblingIndex();
  if (engine::Element* page = thisPage.Get()) element().SetParent(page, true);
  return true;
}

bool DraggableCard::OnDrag(const engine::PointerEvent& event) {
  if (isDragged) {
    engine::Element* canvas = platform().Canvas();
    if (canvas == nullptr) return true;
    const auto local =
        platform().MainCamera().ScreenPointToLocalPointInRectangle(*canvas, event.position);
    if (local) element().SetPosition(canvas->TransformPoint({local->x, local->y, 0}));
    return true;
  }
  // Stops the growth from the press, so the card doesn't stay enlarged while the hand scrolls.
  if (element().localScale().x > 1) {
    tween::Tweener::Of(platform()).Cancel(element());
    element().SetLocalScale({1, 1, element().localScale().z});
  }
  if (engine::ScrollView* scroll = Scroll()) scroll->OnDrag(event);
  return true;
}

bool DraggableCard::OnEndDrag(const engine::PointerEvent& event) {
  if (!isDragged) {
    if (engine::ScrollView* scroll = Scroll()) scroll->OnEndDrag(event);
    return true;
  }
  engine::Log& log = platform().Log();
  // The card's own height decides, not the pointer's.
  const bool overTable = element().position().y >= kLowestPlayHeight;
  const bool played = cardWasPlayed && cardWasPlayed(Model, element(), overTable);
  log.Info(std::string("Was Played ") + (played ? "True" : "False"));
  if (played) return true;
  engine::Element* parent = ThisParent.Get();
  log.Info("Parent " + (parent != nullptr ? parent->name() : std::string()));
  if (parent != nullptr) {
    element().SetParent(parent, true);
    // Set after the parent, because the index counts among the hand's children.
    element().SetSiblingIndex(handIndex_);
  }
  isDragged = false;
  return true;
}

}  // namespace vesk
