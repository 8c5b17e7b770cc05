#pragma once

#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/component.h"
#include "platform/engine/element.h"
#include "platform/engine/input.h"
#include "platform/engine/input_field.h"

namespace vesk::engine {

class Platform;

// Turns a frame's queued input into pointer, drag, click and keyboard events
// on the scene, and keeps the keyboard focus of its Platform: one input field
// being edited, or one button, or nothing.
//
// Keys: Tab and Shift+Tab move the focus through what the keyboard can reach
// (keyboard_reach.h), fields and buttons alike, round from the last to the
// first; a field left that way ends its edit with Next, and a field reached
// that way has its text selected, so typing replaces it. Enter ends a field's
// edit with Done and begins it again (the field keeps the keyboard), or
// presses the focused button. Escape ends a field's edit
// with Cancel, then presses the front cancel button (a popup's close button).
// A pointer press takes the focus away from a button: the focus shows only
// while the keyboard is in use.
class InputDispatcher {
 public:
  explicit InputDispatcher(Platform& platform) : platform_(platform) {}

  void Dispatch(InputQueue& queue, PointerState& pointer);

  InputField* Focused();
  // The button with the keyboard focus, while it is active and interactable.
  Button* FocusedButton();
  // Gives the focus to field; a different field that had it ends its edit
  // with Programmatic first.
  void Focus(InputField& field, BeginEditReason reason);
  // Gives the focus to button; a field that had it ends its edit with
  // Programmatic first.
  void Focus(Button& button);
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
  void KeyPress(Key key, KeyModifiers modifiers);
  void MoveFocus(bool backwards);
  void SendDone(InputField& field);
  void PressFocusedButton();
  void PressCancelButton();
  Track* Find(int pointerId);
  // Offers the event to the element's components, then its parents', until
  // one takes it; that one is returned (with its element in *taker).
  Component* Bubble(Element* start, Method method, const PointerEvent& event, ElementRef* taker);
  static bool Call(const ElementRef& element, Component* component, Method method,
                   const PointerEvent& event);

  Platform& platform_;
  std::vector<Track> tracks_;
  ElementRef focusedElement_;
  InputField* focused_ = nullptr;
  ElementRef focusedButtonElement_;
  Button* focusedButton_ = nullptr;
};

}  // namespace vesk::engine
