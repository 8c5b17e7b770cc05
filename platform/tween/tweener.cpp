/*
 * Animates element transforms and plain floats over frame time. The creating methods fill a
 * TweenState and pass it to Add, which stamps the creation time and queues it; the caller gets a
 * handle holding a weak reference. Step, run in the Animation phase, walks the queue, applies the
 * eased values and runs completions. Ending or cancelling only sets the done flag, and done states
 * are erased after the walk, so callbacks can add or cancel tweens while it runs.
 */
#include "platform/tween/tweener.h"

#include <algorithm>

namespace vesk::tween {
namespace {

// Frame times summed in steps of 1/60 fall a hair short of whole seconds.
constexpr double kEndSlack = 1e-6;

float& Axis(engine::Vec3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace

struct TweenState {
  enum class Kind { Move, MoveLocal, Rotate, Scale, Value };
  Kind kind;
  // -1 for the whole vector, else 0, 1, 2 for x, y, z.
  int axis = -1;
  engine::ElementRef element;
  // Tells a tween that never had an element from one whose element was destroyed; only the latter
  // is stopped by Step.
  bool hasElement = false;
  std::weak_ptr<const void> owner;
  // Needed because a default weak_ptr also reports expired: without the flag, a tween with no
  // owner would stop on its first step.
  bool hasOwner = false;
  // Value tweens use only x, set at creation. The other kinds get their start from the element on
  // their first step.
  engine::Vec3 from;
  engine::Vec3 to;
  bool started = false;
  double created = 0;
  float delay = 0;
  float duration = 0;
  Ease ease = Ease::Linear;
  std::function<void()> onComplete;
  std::function<void(float)> onUpdate;
  bool done = false;

  // The animated value as it stands now (the start of a move).
  engine::Vec3 Current(engine::Element& e) const {
    switch (kind) {
      case Kind::Move:
        return e.position();
      case Kind::MoveLocal:
        return e.localPosition();
      case Kind::Rotate:
        return e.localEulerAngles();
      case Kind::Scale:
        return e.localScale();
      case Kind::Value:
        break;
    }
    return from;
  }

  // For a Value tween e may be null and is not touched; the other kinds dereference it, so Step
  // checks it first.
  void Apply(engine::Element* e, float eased) {
    if (kind == Kind::Value) {
      if (onUpdate) onUpdate(engine::Lerp(from.x, to.x, eased));
      return;
    }
    // Read afresh at each step so that a single-axis tween writes back the other two components as
    // they stand now. MoveX and MoveY can thus run together on one element.
    engine::Vec3 value = Current(*e);
    if (axis < 0) {
      value = engine::Lerp(from, to, eased);
    } else {
      Axis(value, axis) = engine::Lerp(Axis(from, axis), Axis(to, axis), eased);
    }
    switch (kind) {
      case Kind::Move:
        e->SetPosition(value);
        break;
      case Kind::MoveLocal:
        e->SetLocalPosition(value);
        break;
      case Kind::Rotate:
        e->SetLocalEulerAngles(value);
        break;
      case Kind::Scale:
        e->SetLocalScale(value);
        break;
      case Kind::Value:
        break;
    }
  }
};

// The lock fails on a default handle and once Step has erased the state; the call then only
// returns the handle for chaining.
TweenHandle& TweenHandle::SetEase(Ease ease) {
  if (auto state = state_.lock(); state && !state->done) state->ease = ease;
  return *this;
}

// The delay counts from the tween's creation, not from this call. Negative values become 0.
TweenHandle& TweenHandle::SetDelay(float seconds) {
  if (auto state = state_.lock(); state && !state->done) state->delay = std::max(seconds, 0.0f);
  return *this;
}

TweenHandle& TweenHandle::SetOnComplete(std::function<void()> action) {
  if (auto state = state_.lock(); state && !state->done) state->onComplete = std::move(action);
  return *this;
}

// Step animates this same reference, so on a move, rotation or scale this also changes which
// element is animated.
TweenHandle& TweenHandle::BindTo(engine::ElementRef element) {
  if (auto state = state_.lock(); state && !state->done) {
    state->element = std::move(element);
    state->hasElement = true;
  }
  return *this;
}

TweenHandle& TweenHandle::BindTo(std::weak_ptr<const void> owner) {
  if (auto state = state_.lock(); state && !state->done) {
    state->owner = std::move(owner);
    state->hasOwner = true;
  }
  return *this;
}

// Only marks the state; the queue drops it at the end of the next Step that gets that far.
void TweenHandle::Cancel() {
  if (auto state = state_.lock()) state->done = true;
}

bool TweenHandle::IsActive() const {
  const auto state = state_.lock();
  return state && !state->done;
}

// The phase callback captures this, so the destructor must remove the phase before the object
// goes.
Tweener::Tweener(engine::Platform& platform)
    : platform_(platform),
      phase_(platform.AddFramePhase(engine::FramePhase::Animation, [this] { Step(); })) {}

Tweener::~Tweener() {
  platform_.RemoveFramePhase(phase_);
}

TweenHandle Tweener::Add(std::shared_ptr<TweenState> state) {
  state->created = platform_.Time().time;
  // A negative duration becomes 0 and so ends on the first step.
  state->duration = std::max(state->duration, 0.0f);
  TweenHandle handle(state);
  tweens_.push_back(std::move(state));
  return handle;
}

namespace {

// Leaves from unset: Step reads it from the element once the delay is over.
std::shared_ptr<TweenState> On(engine::Element& element, TweenState::Kind kind, int axis,
                               engine::Vec3 to, float duration) {
  auto state = std::make_shared<TweenState>();
  state->kind = kind;
  state->axis = axis;
  state->element = engine::ElementRef(&element);
  state->hasElement = true;
  state->to = to;
  state->duration = duration;
  return state;
}

// The other two components stay unused, as Apply reads only the chosen axis of a single-axis
// tween.
engine::Vec3 OnAxis(int axis, float value) {
  engine::Vec3 v;
  Axis(v, axis) = value;
  return v;
}

}  // namespace

TweenHandle Tweener::Move(engine::Element& element, engine::Vec3 to, float duration) {
  return Add(On(element, TweenState::Kind::Move, -1, to, duration));
}
TweenHandle Tweener::MoveX(engine::Element& element, float to, float duration) {
  return Add(On(element, TweenState::Kind::Move, 0, OnAxis(0, to), duration));
}
TweenHandle Tweener::MoveY(engine::Element& element, float to, float duration) {
  return Add(On(element, TweenState::Kind::Move, 1, OnAxis(1, to), duration));
}
TweenHandle Tweener::MoveZ(engine::Element& element, float to, float duration) {
  return Add(On(element, TweenState::Kind::Move, 2, OnAxis(2, to), duration));
}
TweenHandle Tweener::MoveLocal(engine::Element& element, engine::Vec3 to, float duration) {
  return Add(On(element, TweenState::Kind::MoveLocal, -1, to, duration));
}
TweenHandle Tweener::MoveLocalX(engine::Element& element, float to, float duration) {
  return Add(On(element, TweenState::Kind::MoveLocal, 0, OnAxis(0, to), duration));
}
TweenHandle Tweener::MoveLocalY(engine::Element& element, float to, float duration) {
  return Add(On(element, TweenState::Kind::MoveLocal, 1, OnAxis(1, to), duration));
}
TweenHandle Tweener::MoveLocalZ(engine::Element& element, float to, float duration) {
  return Add(On(element, TweenState::Kind::MoveLocal, 2, OnAxis(2, to), duration));
}
TweenHandle Tweener::RotateZ(engine::Element& element, float toDegrees, float duration) {
  return Add(On(element, TweenState::Kind::Rotate, 2, OnAxis(2, toDegrees), duration));
}
TweenHandle Tweener::RotateLocal(engine::Element& element, engine::Vec3 toDegrees, float duration) {
  return Add(On(element, TweenState::Kind::Rotate, -1, toDegrees, duration));
}
TweenHandle Tweener::Scale(engine::Element& element, engine::Vec3 to, float duration) {
  return Add(On(element, TweenState::Kind::Scale, -1, to, duration));
}

TweenHandle Tweener::Value(float from, float to, float duration,
                           std::function<void(float)> onUpdate) {
  auto state = std::make_shared<TweenState>();
  state->kind = TweenState::Kind::Value;
  state->from = {from, 0, 0};
  state->to = {to, 0, 0};
  state->duration = duration;
  state->onUpdate = std::move(onUpdate);
  return Add(std::move(state));
}

TweenHandle Tweener::Value(engine::Element& element, float from, float to, float duration,
                           std::function<void(float)> onUpdate) {
  // The handle is copied out through the reference BindTo returns, before the temporary it refers
  // to is destroyed.
  return Value(from, to, duration, std::move(onUpdate)).BindTo(engine::ElementRef(&element));
}

// Marks without erasing, so Step's index stays right when a callback calls this.
void Tweener::Cancel(engine::Element& element) {
  for (auto& state : tweens_) {
    if (state->hasElement && state->element.Get() == &element) state->done = true;
  }
}

void Tweener::CancelAll() {
  for (auto& state : tweens_) state->done = true;
}

// Tweens still waiting out their delay count too.
bool Tweener::IsTweening(const engine::Element& element) const {
  return std::any_of(tweens_.begin(), tweens_.end(), [&element](const auto& state) {
    return !state->done && state->hasElement && state->element.Get() == &element;
  });
}

// Counts flags rather than taking the queue's size, since done states stay queued until Step
// erases them.
std::size_t Tweener::ActiveCount() const {
  return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(),
                                                [](const auto& state) { return !state->done; }));
}

void Tweener::Step() {
  if (tweens_.empty()) return;
  const double now = platform_.Time().time;
  // Index loop: completions start new animations, which take their first
  // step now (at their start value, or at once when their duration is 0).
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    TweenState& state = *tweens_[i];  // owned by the shared_ptr, stable as the vector grows
    if (state.done) continue;
    engine::Element* element = nullptr;
    if (state.hasElement) {
      element = state.element.Get();
      if (element == nullptr) {
        state.done = true;  // its element went first: stop without touching it
        continue;
      }
    }
    if (state.hasOwner && state.owner.expired()) {
      state.done = true;
      continue;
    }
    // Created at 10 with delay 0.5 and duration 2, a tween at time 11.5 has elapsed 1, so t is
    // 0.5.
    const double elapsed = now - state.created - state.delay;
    if (elapsed < -kEndSlack) continue;
    if (!state.started) {
      state.started = true;
      // Taken after the delay, so whatever moved the element meanwhile is included. Value tweens
      // keep their given start and may have no element to read.
      if (state.kind != TweenState::Kind::Value) state.from = state.Current(*element);
    }
    // With duration 0 this holds for every tween that got past the delay check, so the division
    // below never sees 0. Ending sets t to exactly 1, even when elapsed is a hair short. A
    // slightly negative t at the start is clamped by Evaluate.
    const bool ends = elapsed >= state.duration - kEndSlack;
    const float t = ends ? 1.0f : static_cast<float>(elapsed / state.duration);
    state.Apply(element, Evaluate(state.ease, t));
    // onUpdate may have cancelled this tween during Apply; its completion must not run then.
    if (!ends || state.done) continue;
    // Set before the completion runs, so IsTweening and IsActive no longer count this tween inside
    // it.
    state.done = true;
    if (state.onComplete) {
      // Moved to a local, so what the action captured is released right after the call.
      auto complete = std::move(state.onComplete);
      complete();
    }
  }
  std::erase_if(tweens_, [](const auto& state) { return state->done; });
}

}  // namespace vesk::tween
