/*
 * Appends host input to one vector in call order, the order the dispatcher later plays it in.
 * Slots that an event kind does not use hold fillers, so check the kind before reading a field:
 * Key::Enter in a pointer event means nothing.
 */
#include "platform/engine/input.h"

#include <algorithm>

namespace vesk::engine {

void InputQueue::PointerDown(Vec2 screen, int pointerId) {
  events_.push_back({InputEvent::Kind::PointerDown, pointerId, screen, Key::Enter, {}, {}});
}

void InputQueue::PointerUp(Vec2 screen, int pointerId) {
  events_.push_back({InputEvent::Kind::PointerUp, pointerId, screen, Key::Enter, {}, {}});
}

void InputQueue::PointerMove(Vec2 screen, int pointerId) {
  events_.push_back({InputEvent::Kind::PointerMove, pointerId, screen, Key::Enter, {}, {}});
}

void InputQueue::Wheel(Vec2 screen, Vec2 notches) {
  events_.push_back({InputEvent::Kind::Wheel, 0, screen, Key::Enter, {}, {}, notches});
}

void InputQueue::KeyPress(Key key, KeyModifiers modifiers) {
  events_.push_back({InputEvent::Kind::Key, 0, {}, key, modifiers, {}});
}

void InputQueue::TextInput(std::string utf8) {
  events_.push_back({InputEvent::Kind::Text, 0, {}, Key::Enter, {}, std::move(utf8)});
}

void InputQueue::Tap(Vec2 screen, int pointerId) {
  PointerDown(screen, pointerId);
  PointerUp(screen, pointerId);
}

void InputQueue::Drag(Vec2 from, Vec2 to, int steps, int pointerId) {
  // With zero or negative steps the loop would queue no move at all. From x = 0 to 100 in 4 steps,
  // the moves land at 25, 50, 75 and 100.
  steps = std::max(steps, 1);
  PointerDown(from, pointerId);
  for (int i = 1; i <= steps; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(steps);
    PointerMove(from + (to - from) * t, pointerId);
  }
  PointerUp(to, pointerId);
}

}  // namespace vesk::engine
