#pragma once

#include <functional>

#include "game/card_model.h"
#include "platform/engine/component.h"
#include "platform/engine/element.h"
#include "platform/engine/math.h"

namespace vesk {

namespace engine {
class ScrollView;
}

// Asks the card game to play a dropped card: the card, its element, and
// whether it was released over the table; true when accepted.
using CardWasPlayedHandler = std::function<bool(const CardModel&, engine::Element&, bool)>;

// On every hand card: tells a drag that plays the card apart from a swipe that
// scrolls the hand, grows a pressed card until it is let go, and hands a drop
// to the card game; a click (press and release without a drag) plays the card
// as a drop over the table would. A refused card goes back to its own place in
// the hand. The code that makes the card tells it its model, its place in the
// hand, the screen and the game's CardWasPlayed. A card still flying into the
// hand takes no touch: stopping its animations would leave it on the table.
class DraggableCard final : public engine::Component, public engine::PointerHandler {
 public:
  // A first drag movement wider than this (pointer units, either side)
  // scrolls the hand instead of picking the card up.
  static constexpr float kSwipeThreshold = 10;
  static constexpr float kPressedScale = 1.25f;
  static constexpr float kScaleSeconds = 0.2f;
  // A card released lower than this (world units) is still over the hand.
  static constexpr float kLowestPlayHeight = -2.3f;

  CardModel Model;
  // Where the card belongs while not dragged: the hand's content.
  engine::ElementRef ThisParent;
  // The room screen's template instance; a dragged card is moved under it.
  engine::ElementRef thisPage;
  CardWasPlayedHandler cardWasPlayed;
  // The hand's scroll view, two levels above ThisParent; found at start.
  engine::ScrollView* scrollRect = nullptr;
  bool isDragged = false;

  void Start() override;

  bool OnPointerDown(const engine::PointerEvent& event) override;
  bool OnPointerUp(const engine::PointerEvent& event) override;
  bool OnPointerClick(const engine::PointerEvent& event) override;
  bool OnBeginDrag(const engine::PointerEvent& event) override;
  bool OnDrag(const engine::PointerEvent& event) override;
  bool OnEndDrag(const engine::PointerEvent& event) override;

 private:
  void ScaleTo(float xy, float seconds);
  // In the hand, or being dragged out of it.
  bool InHand() const;
  // The scroll view, while it is still on its element.
  engine::ScrollView* Scroll() const;
  engine::ElementRef scrollElement_;
  // The card's place among the hand's cards when it was picked up.
  int handIndex_ = 0;
};

}  // namespace vesk
