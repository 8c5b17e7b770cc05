/*
 * Turns the pointer state of each frame into began, moved and ended calls on touchable elements. A
 * press goes to the topmost touchable under the pointer, which may take the focus; moves and the
 * release then go to the focused collider alone, wherever the pointer is. The focus lives in a
 * platform extension and is dropped on release.
 */
#include "room_screen/touch_controller.h"

#include <algorithm>
#include <string>

#include "platform/engine/collider_2d.h"
#include "platform/engine/platform.h"

namespace vesk {

namespace {

ITouchable* TouchableOf(const engine::Element& element) {
  for (const auto& component : element.components()) {
    // A removed component can still be in the list, so it is passed over.
    if (component->IsRemoved()) continue;
    if (auto* touchable = dynamic_cast<ITouchable*>(component.get())) return touchable;
  }
  return nullptr;
}

}  // namespace

engine::Collider2D* touchController::FocusObject() const {
  const TouchFocus& focus = platform().Extension<TouchFocus>();
  // The element reference guards the raw collider pointer, which is handed out only while its
  // element lives.
  return focus.element.IsAlive() ? focus.collider : nullptr;
}

void touchController::SetFocusObject(engine::Collider2D* collider) {
  TouchFocus& focus = platform().Extension<TouchFocus>();
  focus.collider = collider;
  focus.element =
      collider != nullptr ? engine::ElementRef(&collider->element()) : engine::ElementRef();
}

std::vector<engine::Collider2D*> touchController::SortedHits() const {
  const engine::Vec3 world =
      platform().MainCamera().ScreenToWorldPoint({touchPosition.x, touchPosition.y, 0});
  std::vector<engine::Collider2D*> hits = platform().OverlapPoint({world.x, world.y});
  // Stable, so hits with equal sorting order keep the platform's order, and the last of them is
  // tried first on a press.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const auto* a, const auto* b) { return a->sortingOrder < b->sortingOrder; });
  return hits;
}

void touchController::Update() {
  // A desktop pointer: held is a touch; its press and release frames are the
  // touch's beginning and end.
  const engine::PointerState& pointer = platform().Pointer();
  touchPosition = {pointer.position.x, pointer.position.y};
  const bool began = pointer.pressedThisFrame;
  const bool ended = pointer.releasedThisFrame;
  touchCount = pointer.held ? 1 : 0;

  if (began) {
    touchPhase = TouchPhase::BEGAN;
    const std::vector<engine::Collider2D*> hits = SortedHits();
    platform().Log().Info("touchController: " + std::to_string(hits.size()) + " hits");
    // Hits without a touchable do not block those beneath them. The first touchable ends the
    // search even if it declines the focus; it then gets no move or end for this touch.
    for (auto hit = hits.rbegin(); hit != hits.rend(); ++hit) {
      ITouchable* touchable = TouchableOf((*hit)->element());
      if (touchable == nullptr) continue;
      if (touchable->MustFocus()) SetFocusObject(*hit);
      touchable->TouchBegan(touchPosition);
      break;
    }
  }
  if (!began && !ended) {
    touchPhase = TouchPhase::MOVED;
    if (engine::Collider2D* focus = FocusObject()) {
      const std::vector<engine::Collider2D*> hits = SortedHits();
      const bool isInBounds = std::find(hits.begin(), hits.end(), focus) != hits.end();
      if (ITouchable* touchable = TouchableOf(focus->element())) {
        touchable->TouchMoved(touchPosition, isInBounds);
      }
    }
  }
  // Not an else branch: a press and release within one frame run both blocks, began first.
  if (ended) {
    touchPhase = TouchPhase::ENDED;
    if (engine::Collider2D* focus = FocusObject()) {
      if (ITouchable* touchable = TouchableOf(focus->element()))
        touchable->TouchEnded(touchPosition);
    }
    SetFocusObject(nullptr);
  }
}

}  // namespace vesk
