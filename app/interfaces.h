#pragma once

namespace vesk {

// The shell's interfaces; managers, controllers and screens implement them.
class IManager {
 public:
  virtual ~IManager() = default;
  virtual void Init() = 0;
};

class IController {
 public:
  virtual ~IController() = default;
  virtual void Init() = 0;
};

// A screen. Update runs every frame whether or not the screen is showing.
class IView {
 public:
  virtual ~IView() = default;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Update() = 0;
};

// A 2-D screen point handed to touchables.
struct TouchPoint {
  float x = 0;
  float y = 0;
};

// Objects the touch dispatcher hands touches to.
class ITouchable {
 public:
  virtual ~ITouchable() = default;
  virtual bool MustFocus() const = 0;
  virtual void SetMustFocus(bool value) = 0;
  virtual bool TouchBegan(TouchPoint touchPosition) = 0;
  virtual bool TouchMoved(TouchPoint touchPosition, bool isInBounds) = 0;
  virtual bool TouchEnded(TouchPoint touchPosition) = 0;
};

}  // namespace vesk
