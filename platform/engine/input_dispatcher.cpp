/*
 * Plays a frame's queue event by event against the scene. A press is raycast, opens a Track for
 * its pointer id and is offered up the element tree; later moves and the release go through that
 * Track, which remembers who took the press and who took the drag. Keys and text go to whatever
 * holds the focus at that moment. Handlers and listeners can change the scene, the tracks and the
 * focus in the middle of a call, so kept component pointers are checked with StillOn before use
 * and tracks are looked up again by id.
 */
#include "platform/engine/input_dispatcher.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/keyboard_reach.h"
#include "platform/engine/platform.h"

namespace vesk::engine {
namespace {

// Whether a component kept across frames is still on its live element; the
// pointer is only compared, never read, until this holds.
bool StillOn(const ElementRef& element, const Component* component) {
  const Element* e = element.Get();
  if (e == nullptr || component == nullptr) return false;
  for (const auto& own : e->components()) {
    if (own.get() == component) return !own->IsRemoved();
  }
  return false;
}

float Distance(Vec2 a, Vec2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

void InputDispatcher::Dispatch(InputQueue& queue, PointerState& pointer) {
  // Cleared before the empty check, so the flags last for one dispatch even when no input follows.
  // A tap queued whole in one frame leaves both flags true and held false, so held alone does not
  // show every press.
  pointer.pressedThisFrame = false;
  pointer.releasedThisFrame = false;
  if (queue.Empty()) return;
  // Handlers may queue more input; that waits for the next frame.
  std::vector<InputEvent> events;
  events.swap(queue.Events());
  for (const InputEvent& event : events) {
    switch (event.kind) {
      case InputEvent::Kind::PointerDown:
        if (event.pointerId == 0) {
          pointer.held = true;
          pointer.pressedThisFrame = true;
          pointer.position = event.position;
        }
        Down(event.pointerId, event.position);
        break;
      case InputEvent::Kind::PointerMove:
        if (event.pointerId == 0) pointer.position = event.position;
        if (Track* track = Find(event.pointerId)) Move(*track, event.position);
        break;
      case InputEvent::Kind::PointerUp:
        if (event.pointerId == 0) {
          pointer.held = false;
          pointer.releasedThisFrame = true;
          pointer.position = event.position;
        }
        Up(event.pointerId, event.position);
        break;
      case InputEvent::Kind::Wheel: {
        Element* under = platform_.RaycastTopmost(event.position);
        const PointerEvent wheel{0, event.position, event.position, event.wheel, under};
        Bubble(under, &PointerHandler::OnScroll, wheel, nullptr);
        break;
      }
      case InputEvent::Kind::Key:
        KeyPress(event.key, event.modifiers);
        break;
      case InputEvent::Kind::Text:
        // The focus is looked up per event, so text queued behind a click or Tab in the same frame
        // reaches the field that event focused.
        if (InputField* field = Focused()) field->InsertText(event.text);
        break;
    }
  }
  // Hand the storage back so the queue does not allocate next time.
  events.clear();
  // If handlers queued input meanwhile, the queue keeps its new vector; swapping then would throw
  // those events away.
  if (queue.Events().empty()) queue.Events().swap(events);
}

InputDispatcher::Track* InputDispatcher::Find(int pointerId) {
  for (auto& track : tracks_) {
    if (track.pointerId == pointerId) return &track;
  }
  return nullptr;
}

bool InputDispatcher::Call(const ElementRef& element, Component* component, Method method,
                           const PointerEvent& event) {
  if (!StillOn(element, component) || !component->enabled()) return false;
  auto* handler = dynamic_cast<PointerHandler*>(component);
  return handler != nullptr && (handler->*method)(event);
}

Component* InputDispatcher::Bubble(Element* start, Method method, const PointerEvent& event,
                                   ElementRef* taker) {
  for (Element* e = start; e != nullptr && !e->IsDestroyed(); e = e->parent()) {
    // Taken before the handlers run, since one of them may destroy its element and still take the
    // event.
    const ElementRef ref(e);
    // Index loop: a handler may add components to its element.
    for (std::size_t i = 0; i < e->components().size(); ++i) {
      Component* component = e->components()[i].get();
      if (component->IsRemoved() || !component->enabled()) continue;
      auto* handler = dynamic_cast<PointerHandler*>(component);
      if (handler == nullptr || !(handler->*method)(event)) continue;
      if (taker != nullptr) *taker = ref;
      return component;
    }
  }
  return nullptr;
}

// The old focus is dealt with before the press is offered, so a handler that sets the focus is not
// undone here. The track is also added first, so it exists while the handlers run.
void InputDispatcher::Down(int pointerId, Vec2 position) {
  Element* hit = platform_.RaycastTopmost(position);
  focusedButton_ = nullptr;
  focusedButtonElement_ = {};
  if (InputField* field = Focused()) {
    if (hit == nullptr || !hit->IsChildOf(field->element())) EndEdit(EndEditReason::LeftField);
  }
  if (Track* stale = Find(pointerId)) {
    // A press without a release before it: the old gesture just ends.
    std::erase_if(tracks_, [stale](const Track& t) { return &t == stale; });
  }
  tracks_.push_back(
      {pointerId, position, position, ElementRef(hit), {}, nullptr, {}, nullptr, false});
  const PointerEvent event{pointerId, position, position, {}, hit};
  ElementRef taker;
  Component* handler = Bubble(hit, &PointerHandler::OnPointerDown, event, &taker);
  // The handlers may have changed tracks_, so the entry is found by id again. Storing the taker
  // lets Up send the release to the same component wherever the pointer ends.
  if (Track* track = Find(pointerId)) {
    track->downElement = taker;
    track->downHandler = handler;
  }
}

void InputDispatcher::Move(Track& track, Vec2 position) {
  const int pointerId = track.pointerId;
  if (!track.dragging) {
    // Up to and including the threshold the press can still be a click, and last stays at the
    // press point. With a threshold of 10, a press at x = 0 moved to 6 does nothing; a move to 14
    // begins the drag with a movement of 14, and a further move to 20 reports 6.
    if (Distance(position, track.pressPosition) <= platform_.Settings().dragThreshold) return;
    track.dragging = true;
    const PointerEvent event{pointerId, position, track.pressPosition,
                             position - track.pressPosition, track.pressed.Get()};
    ElementRef taker;
    Component* handler = Bubble(track.pressed.Get(), &PointerHandler::OnBeginDrag, event, &taker);
    // Handlers may have pressed or released pointers: find the track again.
    Track* again = Find(pointerId);
    if (again == nullptr) return;
    again->dragElement = taker;
    again->dragHandler = handler;
    again->last = position;
    // The move that began the drag is its first movement too.
    Call(taker, handler, &PointerHandler::OnDrag, event);
    return;
  }
  const PointerEvent event{pointerId, position, track.pressPosition, position - track.last,
                           track.pressed.Get()};
  // The track is updated and its element copied before the call, because a handler that changes
  // tracks_ could leave this reference dangling.
  track.last = position;
  const ElementRef element = track.dragElement;
  Call(element, track.dragHandler, &PointerHandler::OnDrag, event);
}

void InputDispatcher::Up(int pointerId, Vec2 position) {
  Track* track = Find(pointerId);
  if (track == nullptr) return;
  // The release may lie past the last reported move, so that stretch is played as a move first. It
  // can itself begin the drag, and then no click follows.
  if (position != track->last) {
    Move(*track, position);
    track = Find(pointerId);
    if (track == nullptr) return;
  }
  // The copy outlives the erase. Erasing before the handlers run means that a new press of the
  // same id from one of them keeps its track.
  const Track ended = *track;
  std::erase_if(tracks_, [pointerId](const Track& t) { return t.pointerId == pointerId; });

  const PointerEvent event{pointerId, position, ended.pressPosition, position - ended.last,
                           ended.pressed.Get()};
  if (ended.downHandler != nullptr) {
    Call(ended.downElement, ended.downHandler, &PointerHandler::OnPointerUp, event);
  } else {
    Bubble(ended.pressed.Get(), &PointerHandler::OnPointerUp, event, nullptr);
  }
  if (!ended.dragging) {
    Element* pressed = ended.pressed.Get();
    // A click needs the same element on top at release as at press. The raycast runs after the up
    // handlers, so an element they covered or hid gets no click.
    if (pressed != nullptr && platform_.RaycastTopmost(position) == pressed) {
      Bubble(pressed, &PointerHandler::OnPointerClick, event, nullptr);
    }
  } else {
    Call(ended.dragElement, ended.dragHandler, &PointerHandler::OnEndDrag, event);
  }
}

InputField* InputDispatcher::Focused() {
  if (focused_ == nullptr) return nullptr;
  if (!StillOn(focusedElement_, focused_) || !focused_->IsActiveAndEnabled()) {
    // Hidden or gone without ending its edit: it simply has no focus now.
    focused_ = nullptr;
    focusedElement_ = {};
  }
  return focused_;
}

Button* InputDispatcher::FocusedButton() {
  if (focusedButton_ == nullptr) return nullptr;
  if (!StillOn(focusedButtonElement_, focusedButton_) || !focusedButton_->IsActiveAndEnabled() ||
      !focusedButton_->interactable) {
    focusedButton_ = nullptr;
    focusedButtonElement_ = {};
  }
  return focusedButton_;
}

void InputDispatcher::Focus(InputField& field, BeginEditReason reason) {
  // Focusing the same field again sends no second begin event. The call also clears a stale focus,
  // which makes the plain focused_ test below enough.
  if (Focused() == &field) return;
  if (focused_ != nullptr) EndEdit(EndEditReason::Programmatic);
  focusedButton_ = nullptr;
  focusedButtonElement_ = {};
  focused_ = &field;
  focusedElement_ = ElementRef(&field.element());
  field.onBeginEdit.Invoke(reason);
}

void InputDispatcher::Focus(Button& button) {
  if (Focused() != nullptr) EndEdit(EndEditReason::Programmatic);
  // The end-edit listeners may have taken the focus elsewhere or hidden the button.
  if (Focused() != nullptr || !button.IsActiveAndEnabled()) return;
  focusedButton_ = &button;
  focusedButtonElement_ = ElementRef(&button.element());
}

void InputDispatcher::EndEdit(EndEditReason reason) {
  InputField* field = Focused();
  if (field == nullptr) return;
  // Cleared first, so a listener that calls EndEdit again finds no edit to end.
  focused_ = nullptr;
  focusedElement_ = {};
  field->onEndEdit.Invoke(field->text(), reason);
}

void InputDispatcher::Forget(const InputField& field) {
  if (focused_ == &field) {
    focused_ = nullptr;
    focusedElement_ = {};
  }
}

void InputDispatcher::MoveFocus(bool backwards) {
  const std::vector<Component*> stops = TabStops(platform_);
  if (stops.empty()) return;
  Component* current = Focused();
  if (current == nullptr) current = FocusedButton();
  // When nothing is focused, or the focused item cannot be reached now, the search fails and Tab
  // starts at the first stop, Shift+Tab at the last. Otherwise the index wraps: with 3 stops, back
  // from 0 gives (0 + 3 - 1) % 3 = 2. Adding count first keeps the unsigned value from wrapping
  // below zero.
  const auto at = std::find(stops.begin(), stops.end(), current);
  const std::size_t count = stops.size();
  std::size_t next = backwards ? count - 1 : 0;
  if (at != stops.end()) {
    const auto index = static_cast<std::size_t>(at - stops.begin());
    next = backwards ? (index + count - 1) % count : (index + 1) % count;
  }
  Component* target = stops[next];
  if (target == current) return;
  const ElementRef targetElement(&target->element());
  EndEdit(EndEditReason::Next);
  // The end-edit listeners may have changed the scene.
  if (!StillOn(targetElement, target) || !Reachable(platform_, *target) || Focused() != nullptr) {
    return;
  }
  if (auto* field = dynamic_cast<InputField*>(target)) {
    Focus(*field, BeginEditReason::KeyboardNext);
    if (Focused() == field) field->SelectAll();
  } else if (auto* button = dynamic_cast<Button*>(target)) {
    Focus(*button);
  }
}

void InputDispatcher::SendDone(InputField& field) {
  // Taken while the field still exists: Done's listeners may destroy it, and StillOn needs the
  // element to tell.
  const ElementRef element(&field.element());
  EndEdit(EndEditReason::Done);
  // A desktop keyboard does not go away with Done: the field keeps it, so
  // what is typed after a refused form is not lost. Unless Done's listeners
  // moved the focus or hid the field.
  if (Focused() == nullptr && StillOn(element, &field) && field.IsActiveAndEnabled() &&
      field.interactable) {
    Focus(field, BeginEditReason::Programmatic);
  }
}

void InputDispatcher::PressFocusedButton() {
  Button* button = FocusedButton();
  // FocusedButton does not check for something in front of the button, so Enter asks Reachable as
  // well.
  if (button != nullptr && Reachable(platform_, *button)) button->onClick.Invoke();
}

void InputDispatcher::PressCancelButton() {
  if (Button* button = FrontCancelButton(platform_)) button->onClick.Invoke();
}

void InputDispatcher::KeyPress(Key key, KeyModifiers modifiers) {
  switch (key) {
    case Key::Tab:
      MoveFocus(modifiers.shift);
      return;
    case Key::Enter:
      if (InputField* field = Focused()) {
        SendDone(*field);
      } else {
        PressFocusedButton();
      }
      return;
    case Key::Escape:
      // The edit ends first, so its listeners have already run when the front cancel button is
      // searched for.
      EndEdit(EndEditReason::Cancel);
      PressCancelButton();
      return;
    default:
      break;
  }
  InputField* field = Focused();
  if (field == nullptr) return;
  switch (key) {
    case Key::Backspace:
      field->Backspace();
      break;
    case Key::Left:
      field->MoveCaret(-1);
      break;
    case Key::Right:
      field->MoveCaret(1);
      break;
    case Key::A:
      if (modifiers.ctrl) field->SelectAll();
      break;
    default:
      break;
  }
}

}  // namespace vesk::engine
