#pragma once

#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace vesk::engine {

// The keys the screens act on. Letters come as text; A is here for Ctrl+A.
enum class Key { Enter, Tab, Escape, Backspace, Left, Right, Up, Down, A };

// The modifier keys held with a key.
struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
};

struct InputEvent {
  enum class Kind { PointerDown, PointerUp, PointerMove, Wheel, Key, Text };
  Kind kind;
  int pointerId = 0;
  // Screen point for pointer and wheel events.
  Vec2 position;
  Key key = Key::Enter;
  KeyModifiers modifiers;
  // UTF-8 for text events.
  std::string text;
  // Wheel notches: x > 0 to the right, y > 0 away from the user.
  Vec2 wheel{};
};

// Events the host queues between frames; the next RunFrame dispatches them in
// order.
class InputQueue {
 public:
  void PointerDown(Vec2 screen, int pointerId = 0);
  void PointerUp(Vec2 screen, int pointerId = 0);
  void PointerMove(Vec2 screen, int pointerId = 0);
  // The wheel turned by `notches` with the pointer at `screen`.
  void Wheel(Vec2 screen, Vec2 notches);
  void KeyPress(Key key, KeyModifiers modifiers = {});
  void TextInput(std::string utf8);
  // Down and up at one point: a click.
  void Tap(Vec2 screen, int pointerId = 0);
  // Down at from, moves in `steps` equal steps to `to`, up there.
  void Drag(Vec2 from, Vec2 to, int steps = 4, int pointerId = 0);

  bool Empty() const { return events_.empty(); }
  // For the dispatcher: takes the queued events (keeping the storage).
  std::vector<InputEvent>& Events() { return events_; }

 private:
  std::vector<InputEvent> events_;
};

// The primary pointer (id 0) as of this frame, for components that poll.
struct PointerState {
  bool held = false;
  bool pressedThisFrame = false;
  bool releasedThisFrame = false;
  Vec2 position;
};

}  // namespace vesk::engine
