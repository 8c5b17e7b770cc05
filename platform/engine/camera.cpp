/*
 * Converts between pane pixels and world units for an orthographic view, and finds where the view
 * ray through a pixel meets an element's plane. Both conversions go through a range of -1 to 1
 * across the pane, so they are inverses and must be changed together.
 */
#include "platform/engine/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/element.h"

namespace vesk::engine {

void Camera::SetPaneSize(int width, int height) {
  // At least 1, because both sizes are used as divisors.
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
  const float halfHeight = orthographicSize;
  const float halfWidth = orthographicSize * aspect();
  // With a 200 by 100 pane, size 5 and the camera at the origin, halfWidth is 10; pixel (150, 50)
  // gives x = (1.5 - 1) * 10 = 5 and y = 0.
  return {position.x + (screen.x / static_cast<float>(width_) * 2 - 1) * halfWidth,
          position.y + (screen.y / static_cast<float>(height_) * 2 - 1) * halfHeight,
          position.z - screen.z};
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  const float halfHeight = orthographicSize;
  const float halfWidth = orthographicSize * aspect();
  return {((world.x - position.x) / halfWidth + 1) * 0.5f * static_cast<float>(width_),
          ((world.y - position.y) / halfHeight + 1) * 0.5f * static_cast<float>(height_),
          position.z - world.z};
}

std::optional<Vec2> Camera::ScreenPointToLocalPointInRectangle(const Element& rect,
                                                               Vec2 screen) const {
  // The view ray through the point, in the rectangle's own space, meets its
  // plane z = 0.
  const Affine toLocal = rect.WorldToLocal();
  const Vec3 origin = toLocal.Point(ScreenToWorldPoint({screen.x, screen.y, 0}));
  const Vec3 direction = toLocal.Direction({0, 0, -1});
  const float length =
      std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  // Compared with the length because an element's scale also scales the direction.
  if (std::fabs(direction.z) <= 1e-5f * length) return std::nullopt;
  const float t = -origin.z / direction.z;
  return Vec2{origin.x + direction.x * t, origin.y + direction.y * t};
}

}  // namespace vesk::engine
