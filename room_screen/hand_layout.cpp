/*
 * Lays out the active child cards of the hand anew each frame. Update sizes the content, brings
 * its scroll position into range, finds each card's slot, moves the card's remembered rest
 * position toward that slot and draws it there with any shake added; the side hints are counted
 * last. Step underlies both ContentWidth and SlotOf, so the two agree for the same count and card
 * width. placed_ carries rest positions and shake times between frames, while shakes_ holds
 * requests until their card is a child of the content.
 */
#include "room_screen/hand_layout.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"

namespace vesk {

namespace {

using engine::Element;
using engine::Vec3;

// Closer than this (local units) a gliding card is at its place.
constexpr float kArrived = 0.5f;
constexpr float kShakeTurns = 3;

void ShowCount(const engine::ElementRef& hint, int count, bool left) {
  Element* element = hint.Get();
  if (element == nullptr) return;
  if (element->activeSelf() != (count > 0)) element->SetActive(count > 0);
  if (count <= 0) return;
  auto* text = element->GetComponentInChildren<engine::Text>();
  const std::string number = std::to_string(count);
  if (text != nullptr) text->text = left ? "\u2039 " + number : number + " \u203a";
}

}  // namespace

float HandLayout::ViewportWidth() const {
  const Element* viewport = element().parent();
  return viewport != nullptr ? viewport->size().x : element().size().x;
}

// With a viewport of 1000, padding and spacing 10 and cards 100 wide, 10 cards get (1000 - 20 -
// 100) / 9, about 97.8, instead of the free 110. For 21 cards only 44 would fit, so minStep holds
// them at 56. The lower bound is the smaller of minStep and apart because std::clamp needs its
// bounds in order.
float HandLayout::Step(std::size_t count, float cardWidth) const {
  const float apart = cardWidth + spacing;
  if (count <= 1) return apart;
  const float fits = (ViewportWidth() - 2 * padding - cardWidth) / static_cast<float>(count - 1);
  return std::clamp(fits, std::min(minStep, apart), apart);
}

float HandLayout::ContentWidth(std::size_t count, float cardWidth) const {
  const float viewport = ViewportWidth();
  if (count == 0) return viewport;
  const float used =
      2 * padding + cardWidth + Step(count, cardWidth) * static_cast<float>(count - 1);
  return std::max(viewport, used);
}

// x is measured from the content's centre. Three cards 100 wide in a viewport of 1000 use 340, so
// the first stands at -500 + 330 + 10 + 50 = -110 and the others at 0 and 110.
Vec3 HandLayout::SlotOf(std::size_t index, std::size_t count, float cardWidth) const {
  const float width = ContentWidth(count, cardWidth);
  const float step = Step(count, cardWidth);
  const float used =
      count == 0 ? 0 : 2 * padding + cardWidth + step * static_cast<float>(count - 1);
  // A hand narrower than the viewport stands in its middle.
  const float first = -width / 2 + (width - used) / 2 + padding + cardWidth / 2;
  return {first + step * static_cast<float>(index), 0, 0};
}

void HandLayout::Shake(Element& card) {
  shakes_.emplace_back(&card);
}

// The reference points into placed_ and is good only until the next call, which may grow the
// vector.
HandLayout::Placed& HandLayout::PlacedOf(Element& card) {
  for (Placed& placed : placed_) {
    if (placed.card.Get() == &card) return placed;
  }
  // A card new to the hand glides from where it is.
  placed_.push_back({engine::ElementRef(&card), card.localPosition(), -1});
  return placed_.back();
}

void HandLayout::KeepInRange(float oldWidth, float newWidth) {
  Element& content = element();
  Vec3 position = content.localPosition();
  // Growth is shared by both sides of the centre: from 1000 to 1240 the left edge would move out
  // by 120, and half the growth puts it back.
  position.x += (newWidth - oldWidth) / 2;
  const float range = std::max(0.0f, newWidth - ViewportWidth()) / 2;
  position.x = std::clamp(position.x, -range, range);
  if (position != content.localPosition()) content.SetLocalPosition(position);
}

void HandLayout::Mark(Element& card, HandCardMark mark) {
  auto* image = card.GetComponent<engine::Image>();
  if (image == nullptr) return;
  const float shade = mark == HandCardMark::DIMMED ? kDimmed : 1.0f;
  const engine::Color colour{shade, shade, std::min(1.0f, shade + 0.05f), image->color.a};
  if (image->color != colour) image->color = colour;
}

void HandLayout::UpdateHints(std::size_t count, float cardWidth) {
  const float half = ViewportWidth() / 2;
  const float contentX = element().localPosition().x;
  int left = 0;
  int right = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // The card's left edge, measured from the viewport's centre. A partly hidden card already
    // counts on the left.
    const float edge = contentX + SlotOf(i, count, cardWidth).x - cardWidth / 2;
    if (edge < -half - kArrived) ++left;
    // Its corner index is cut off at the right.
    if (edge + std::min(minStep, cardWidth) > half + kArrived) ++right;
  }
  ShowCount(moreLeft, left, true);
  ShowCount(moreRight, right, false);
}

void HandLayout::Update() {
  Element& content = element();
  std::vector<Element*> cards;
  for (const auto& child : content.children()) {
    if (child->activeSelf() && !child->IsDestroyed()) cards.push_back(child.get());
  }
  const std::size_t count = cards.size();
  const float cardWidth = count > 0 ? cards.front()->size().x : 0;
  const float oldWidth = content.size().x;
  const float width = ContentWidth(count, cardWidth);
  if (width != oldWidth) content.SetSize({width, content.size().y});
  KeepInRange(oldWidth, width);

  // Cards that left the hand start afresh when they come back.
  std::erase_if(placed_, [&content](const Placed& placed) {
    const Element* card = placed.card.Get();
    return card == nullptr || card->parent() != &content;
  });
  const double now = platform().Time().time;
  // A request whose card is elsewhere, such as in a drag, stays queued; the erase below drops
  // those started here and those whose card is gone.
  for (const engine::ElementRef& shaken : shakes_) {
    if (Element* card = shaken.Get(); card != nullptr && card->parent() == &content) {
      PlacedOf(*card).shakeSince = now;
    }
  }
  std::erase_if(shakes_, [&content](const engine::ElementRef& shaken) {
    const Element* card = shaken.Get();
    return card == nullptr || card->parent() == &content;
  });

  // The share of the way covered this frame, about 0.26 at 60 frames a second. Being exponential,
  // it makes two half-length frames cover as much as one whole frame.
  const float glide = 1 - std::exp(-platform().Time().deltaTime * kGlidePerSecond);
  atRest_ = shakes_.empty();
  for (std::size_t i = 0; i < count; ++i) {
    Element& card = *cards[i];
    const HandCardMark mark = markOf ? markOf(card) : HandCardMark::PLAIN;
    Mark(card, mark);
    Vec3 target = SlotOf(i, count, cardWidth);
    if (mark == HandCardMark::RAISED) target.y += raise;
    Placed& placed = PlacedOf(card);
    // Depth is left alone, so only x and y decide whether the card has arrived.
    target.z = placed.rest.z;
    const Vec3 toGo = target - placed.rest;
    if (std::fabs(toGo.x) < kArrived && std::fabs(toGo.y) < kArrived) {
      placed.rest = target;
    } else {
      placed.rest = placed.rest + toGo * glide;
      atRest_ = false;
    }
    float shake = 0;
    if (placed.shakeSince >= 0) {
      const auto t = static_cast<float>(now - placed.shakeSince) / kShakeSeconds;
      if (t >= 1) {
        placed.shakeSince = -1;
      } else {
        // Three full swings that fade out linearly: at t = 1/12 the sine is 1 and the offset 14 *
        // 11/12, about 12.8.
        shake = kShakeWidth * (1 - t) * std::sin(t * kShakeTurns * 2 * std::numbers::pi_v<float>);
        atRest_ = false;
      }
    }
    // The shake goes only into the shown position; added to rest, it would disturb the glide.
    const Vec3 shown{placed.rest.x + shake, placed.rest.y, placed.rest.z};
    if (shown != card.localPosition()) card.SetLocalPosition(shown);
  }
  UpdateHints(count, cardWidth);
}

}  // namespace vesk
