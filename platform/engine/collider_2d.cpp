/*
 * Tests whether a world point falls on an element's rectangle, by casting a line along z through
 * the point into the element's local space and intersecting it with the plane z = 0.
 */
#include "platform/engine/collider_2d.h"

#include <cmath>

#include "platform/engine/element.h"

namespace vesk::engine {

bool Collider2D::OverlapPoint(Vec2 worldPoint) const {
  // The box is the rectangle seen along the view axis.
  const Affine toLocal = element().WorldToLocal();
  const Vec3 origin = toLocal.Point({worldPoint.x, worldPoint.y, 0});
  const Vec3 direction = toLocal.Direction({0, 0, 1});
  Vec2 local{origin.x, origin.y};
  const float length =
      std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
  // An edge-on plane has no single crossing, so the point's local x and y are used as they are.
  if (std::fabs(direction.z) > 1e-5f * length) {
    const float t = -origin.z / direction.z;
    local = {origin.x + direction.x * t, origin.y + direction.y * t};
  }
  return element().RectContains(local);
}

}  // namespace vesk::engine
