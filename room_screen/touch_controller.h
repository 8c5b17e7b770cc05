#pragma once

#include "app/interfaces.h"
#include "platform/engine/component.h"
#include "platform/engine/element.h"

namespace vesk {

namespace engine {
class Collider2D;
class Platform;
}  // namespace engine

enum class TouchPhase { BEGAN = 0, MOVED = 1, STATIONARY = 2, ENDED = 3, CANCELED = 4 };

// The object that took the current touch: one per device, shared by every
// touchController of it.
struct TouchFocus {
  explicit TouchFocus(engine::Platform&) {}
  engine::ElementRef element;
  engine::Collider2D* collider = nullptr;
};

// Hands the primary pointer's touches to the 2-D colliders under it whose
// element carries an ITouchable, the one drawn on top first.
class touchController final : public engine::Component {
 public:
  TouchPoint touchPosition;
  int touchCount = 0;
  TouchPhase touchPhase = TouchPhase::STATIONARY;

  // The collider that took the current touch, or null.
  engine::Collider2D* FocusObject() const;
  void SetFocusObject(engine::Collider2D* collider);

  void Update() override;

 private:
  // The hits under the touch, lowest sorting order first.
  std::vector<engine::Collider2D*> SortedHits() const;
};

}  // namespace vesk
