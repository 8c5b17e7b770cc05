#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/element.h"
#include "platform/engine/math.h"

namespace vesk {

// How a hand card looks at the moment: on the local player's turn the cards
// that may be played stand raised and the others are dimmed.
enum class HandCardMark { PLAIN, RAISED, DIMMED };

// On the hand's content (inside its scroll view's viewport): lays the hand
// out left to right. Cards stand apart while they fit the viewport, overlap
// down to a strip that still shows each card's corner index when they do
// not, and past that the content grows wider than the viewport so the hand
// scrolls. A hand that fits is centred; the content never rests outside its
// scroll range, so at either end the outer card is whole. Cards glide to
// their places (a card coming back from a drag, the others closing a gap),
// and a refused card shakes in its place. The hints at the viewport's sides
// count the cards scrolled out of view.
class HandLayout final : public engine::Component {
 public:
  static constexpr float kGlidePerSecond = 18;
  static constexpr float kShakeSeconds = 0.4f;
  static constexpr float kShakeWidth = 14;
  static constexpr float kDimmed = 0.55f;

  float spacing = 10;
  float padding = 10;
  // The narrowest strip of a covered card: its corner index shows.
  float minStep = 56;
  // How far a playable card stands above the others.
  float raise = 40;
  // Texts at the viewport's left and right edges; hidden while nothing is
  // out of view on their side.
  engine::ElementRef moreLeft;
  engine::ElementRef moreRight;
  // The mark of each card; none leaves every card plain.
  std::function<HandCardMark(const engine::Element& card)> markOf;

  // Card `index` of a hand of `count` cards `cardWidth` wide: its place in
  // the content, unraised. The content's width is the one that hand gives it.
  engine::Vec3 SlotOf(std::size_t index, std::size_t count, float cardWidth) const;
  // The content's width for `count` cards `cardWidth` wide.
  float ContentWidth(std::size_t count, float cardWidth) const;
  // The card shakes where it stands, now or once it is back in the hand.
  void Shake(engine::Element& card);
  // Whether every card stands at its place (nothing gliding or shaking).
  bool AtRest() const { return atRest_; }

  void Update() override;

 private:
  struct Placed {
    engine::ElementRef card;
    // Where the card stands before its shake.
    engine::Vec3 rest;
    // Game time the shake began; negative when it does not shake.
    double shakeSince = -1;
  };
  float Step(std::size_t count, float cardWidth) const;
  float ViewportWidth() const;
  // Keeps the content inside its scroll range after its width changed,
  // its left edge where it was.
  void KeepInRange(float oldWidth, float newWidth);
  void UpdateHints(std::size_t count, float cardWidth);
  Placed& PlacedOf(engine::Element& card);
  void Mark(engine::Element& card, HandCardMark mark);

  std::vector<Placed> placed_;
  std::vector<engine::ElementRef> shakes_;
  bool atRest_ = true;
};

}  // namespace vesk
