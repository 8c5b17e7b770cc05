#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/element.h"
#include "platform/engine/math.h"
#include "platform/engine/platform.h"
#include "platform/tween/easing.h"

namespace vesk::tween {

struct TweenState;

// One animation. Setters chain and apply at once (set them right after
// creating it); on an animation that has ended or was cancelled they do
// nothing.
class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(std::weak_ptr<TweenState> state) : state_(std::move(state)) {}

  TweenHandle& SetEase(Ease ease);
  // Seconds of frame time before it starts; the start value is taken then.
  TweenHandle& SetDelay(float seconds);
  // Runs once after the last step; not when cancelled or when its element or
  // owner went first.
  TweenHandle& SetOnComplete(std::function<void()> action);
  // Stops the animation when the element is destroyed (value animations).
  TweenHandle& BindTo(engine::ElementRef element);
  // Stops the animation when the owner is gone (value animations).
  TweenHandle& BindTo(std::weak_ptr<const void> owner);

  void Cancel();
  // Not yet ended or cancelled.
  bool IsActive() const;

 private:
  std::weak_ptr<TweenState> state_;
};

// The animations of one device, stepped in the Animation frame phase by the
// frame clock. An animation on an element that was destroyed stops without
// touching it. Durations are seconds; a duration of 0 ends on its first step.
class Tweener {
 public:
  explicit Tweener(engine::Platform& platform);
  ~Tweener();
  Tweener(const Tweener&) = delete;
  Tweener& operator=(const Tweener&) = delete;

  // The Platform's own Tweener.
  static Tweener& Of(engine::Platform& platform) { return platform.Extension<Tweener>(); }

  // World position.
  TweenHandle Move(engine::Element& element, engine::Vec3 to, float duration);
  TweenHandle MoveX(engine::Element& element, float to, float duration);
  TweenHandle MoveY(engine::Element& element, float to, float duration);
  TweenHandle MoveZ(engine::Element& element, float to, float duration);
  // Local position.
  TweenHandle MoveLocal(engine::Element& element, engine::Vec3 to, float duration);
  TweenHandle MoveLocalX(engine::Element& element, float to, float duration);
  TweenHandle MoveLocalY(engine::Element& element, float to, float duration);
  TweenHandle MoveLocalZ(engine::Element& element, float to, float duration);
  // Local Euler angles in degrees, from their current values (no wrapping).
  TweenHandle RotateZ(engine::Element& element, float toDegrees, float duration);
  TweenHandle RotateLocal(engine::Element& element, engine::Vec3 toDegrees, float duration);
  // Local scale.
  TweenHandle Scale(engine::Element& element, engine::Vec3 to, float duration);
  // A float from `from` to `to`, handed to onUpdate at every step.
  TweenHandle Value(float from, float to, float duration, std::function<void(float)> onUpdate);
  // As above, bound to an element: stops when it goes, and Cancel(element)
  // cancels it.
  TweenHandle Value(engine::Element& element, float from, float to, float duration,
                    std::function<void(float)> onUpdate);

  // Cancels every animation of the element (their completions do not run).
  void Cancel(engine::Element& element);
  void CancelAll();
  bool IsTweening(const engine::Element& element) const;
  std::size_t ActiveCount() const;

  // The Animation phase's step.
  void Step();

 private:
  TweenHandle Add(std::shared_ptr<TweenState> state);

  engine::Platform& platform_;
  engine::PhaseToken phase_;
  std::vector<std::shared_ptr<TweenState>> tweens_;
};

}  // namespace vesk::tween
