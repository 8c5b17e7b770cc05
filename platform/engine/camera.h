#pragma once

#include <optional>

#include "platform/engine/math.h"

namespace vesk::engine {

class Element;

// The main camera: orthographic, looking down -z. Screen points are pixels of
// the device's pane, origin bottom-left, y up; a screen point's z is the
// distance in front of the camera.
class Camera {
 public:
  Camera(int paneWidth, int paneHeight) : width_(paneWidth), height_(paneHeight) {}

  Vec3 position;
  // Half the height of the view in world units.
  float orthographicSize = 5;

  int pixelWidth() const { return width_; }
  int pixelHeight() const { return height_; }
  // Sizes below 1 pixel are taken as 1.
  void SetPaneSize(int width, int height);
  float aspect() const { return static_cast<float>(width_) / static_cast<float>(height_); }

  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 WorldToScreenPoint(Vec3 world) const;
  // The point of the rectangle's plane under a screen point, in the element's
  // local units; none when the plane is edge-on to the camera.
  std::optional<Vec2> ScreenPointToLocalPointInRectangle(const Element& rect, Vec2 screen) const;

 private:
  int width_;
  int height_;
};

}  // namespace vesk::engine
