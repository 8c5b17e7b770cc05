#pragma once

#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/element.h"
#include "platform/engine/input.h"
#include "platform/engine/input_field.h"

namespace vesk::engine {

class Platform;

// Turns a frame's queued input into pointer, drag, click and keyboard events
// on the scene, and keeps the one focused input field of its Platform.
class InputDispatcher {
 public:
  explicit InputDispatcher(Platform& platform) : platform_(platform) {}

  void Dispatch(InputQueue& queue, PointerState& pointer);

  InputField* Focused();
  // Gives the focus to field; a different field that had it ends its edit
  // with Programmatic first.
  void Focus(InputField& field, BeginEditReason reason);
  // Ends the focused field's edit (the focus is gone before its listeners run).
  void EndEdit(EndEditReason reason);
  // Drops the focus without events (the field is being destroyed).
  void Forget(const InputField& field);

 private:
  struct Track {
    int pointerId;
    Vec2 pressPosition;
    Vec2 last;
    ElementRef pressed;
    ElementRef downElement;
    Component* downHandler;
    ElementRef dragElement;
    Component* dragHandler;
    bool dragging;
  };
  using Method = bool (PointerHandler::*)(const PointerEvent&);

  void Down(int pointerId, Vec2 position);
  void Move(Track& track, Vec2 position);
  void Up(int pointerId, Vec2 position);
  void KeyPress(Key key);
  Track* Find(int pointerId);
  // Offers the event to the element's components, then its parents', until
  // one takes it; that one is returned (with its element in *taker).
  Component* Bubble(Element* start, Method method, const PointerEvent& event, ElementRef* taker);
  static bool Call(const ElementRef& element, Component* component, Method method,
                   const PointerEvent& event);
  InputField* NextField(const InputField& after);

  Platform& platform_;
  std::vector<Track> tracks_;
  ElementRef focusedElement_;
  InputField* focused_ = nullptr;
};

}  // namespace vesk::engine
