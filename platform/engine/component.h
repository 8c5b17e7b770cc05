#pragma once

#include "platform/engine/math.h"

namespace vesk::engine {

class Element;
class Platform;

// Behaviour attached to an element. Start runs on the component's first frame
// in which its element is active in the hierarchy and it is enabled; Update
// runs every frame while both hold, in hierarchy order; OnDestroy runs once
// when the component or its element is destroyed.
class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // Only once added to an element (AddComponent).
  Element& element() const { return *element_; }
  bool IsAttached() const { return element_ != nullptr; }
  Platform& platform() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool IsStarted() const { return started_; }
  // Removed from its element, or its element destroyed.
  bool IsRemoved() const { return removed_; }
  // Enabled, not removed, and its element active in the hierarchy.
  bool IsActiveAndEnabled() const;

  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDestroy() {}
  // After the frame's animations, for a component made to place its
  // element's children (a layout), while it is active and enabled.
  virtual void PlaceChildren() {}
  bool placesChildren() const { return placesChildren_; }

 protected:
  // For a layout's constructor: the frame runs its PlaceChildren.
  void SetPlacesChildren() { placesChildren_ = true; }
  // For the constructor of a final class without a Start or Update of its
  // own (a picture, a label, a clip): the frame does not visit it.
  void SetPassive() { passive_ = true; }

 private:
  friend class Element;
  friend class Platform;
  Element* element_ = nullptr;
  bool placesChildren_ = false;
  bool passive_ = false;
  bool enabled_ = true;
  bool started_ = false;
  bool removed_ = false;
};

// What a pointer or drag event carries. Points are screen points of the
// device's pane (pixels, origin bottom-left, y up).
struct PointerEvent {
  int pointerId = 0;
  Vec2 position;
  // Where the pointer went down.
  Vec2 pressPosition;
  // Movement since the last event delivered for this pointer; for drag began
  // that is the first movement, since the press. For a wheel event, the
  // wheel's notches (x > 0 right, y > 0 away from the user).
  Vec2 delta;
  // The element the pointer went down on (the topmost raycast target); for
  // a wheel event, the one under the pointer.
  Element* pressed = nullptr;
};

// Pointer and drag handling a component may implement. Each method returns
// whether the component took the event; one it leaves goes on up to the
// parents. The component that takes drag began gets that drag's moves and its
// end. A component may also hand an event to another one by calling it.
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual bool OnPointerDown(const PointerEvent&) { return false; }
  virtual bool OnPointerUp(const PointerEvent&) { return false; }
  // Press and release on the same element without a drag in between.
  virtual bool OnPointerClick(const PointerEvent&) { return false; }
  virtual bool OnBeginDrag(const PointerEvent&) { return false; }
  virtual bool OnDrag(const PointerEvent&) { return false; }
  virtual bool OnEndDrag(const PointerEvent&) { return false; }
  // The wheel turned over the element.
  virtual bool OnScroll(const PointerEvent&) { return false; }
};

}  // namespace vesk::engine
