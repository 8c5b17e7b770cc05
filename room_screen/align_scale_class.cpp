/*
 * Scales and shifts an element so that the sides chosen in StretchToCamera meet the edges of an
 * orthographic camera's view. Align takes the sprite's size and the starting positions first, then
 * settles the horizontal sides and after them the vertical ones. The vertical step starts from the
 * scale the horizontal one left, and with KeepAspectRatio it replaces both axes. Distances to the
 * edges are measured in world positions, while one-sided shifts are made in local ones.
 */
#include "room_screen/align_scale_class.h"

#include "platform/engine/element.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"

namespace vesk {

void AlignScaleClass::Align() {
  const Sides& sides = StretchToCamera;
  if (sides.x == 0 && sides.y == 0 && sides.z == 0 && sides.w == 0) return;
  const auto* image = element().GetComponent<engine::Image>();
  if (image == nullptr || image->sprite.empty()) return;
  const float sw = element().size().x;
  const float sh = element().size().y;
  // Written as a negation so that NaN is turned away along with zero and negative sizes, which are
  // divisors below.
  if (!(sw > 0) || !(sh > 0)) return;

  engine::Element& self = element();
  const engine::Camera& camera = platform().MainCamera();
  const float o = camera.orthographicSize;
  const auto W = static_cast<float>(camera.pixelWidth());
  const auto H = static_cast<float>(camera.pixelHeight());
  const engine::Vec3 p = self.position();
  const engine::Vec3 l = self.localPosition();
  const float depth = p.z - camera.position.z;
  const auto worldOf = [&](float px, float py) {
    return camera.ScreenToWorldPoint({px, py, depth});
  };

  engine::Vec3 scale = self.localScale();
  if (sides.x == 1 && sides.w == 1) {
    // The view is 2 * o * W / H world units wide: o = 5 at 1920 x 1080 gives about 17.8, so a
    // sprite 4 wide is scaled by about 4.44.
    scale.x = (2 * o * W / H) / sw;
    if (KeepAspectRatio) scale.y = scale.x;
    self.SetLocalScale(scale);
    const engine::Vec3 now = self.position();
    self.SetPosition({0, now.y, now.z});
  } else if (sides.x == 1 && sides.w == 0) {
    const float left = worldOf(0, 0).x;
    // With sw = 2, p.x = 1 and left = -5 the right side is at 2, the new width 7 and the scale
    // 3.5.
    scale.x = (sw / 2 + p.x - left) / sw;
    if (KeepAspectRatio) scale.y = scale.x;
    self.SetLocalScale(scale);
    const engine::Vec3 now = self.localPosition();
    // The right side stays where it was.
    self.SetLocalPosition({l.x + sw / 2 - sw * scale.x / 2, now.y, now.z});
  } else if (sides.x == 0 && sides.w == 1) {
    const float right = worldOf(W, 0).x;
    scale.x = (right - (p.x - sw / 2)) / sw;
    if (KeepAspectRatio) scale.y = scale.x;
    self.SetLocalScale(scale);
    const engine::Vec3 now = self.localPosition();
    // The left side stays where it was.
    self.SetLocalPosition({l.x - sw / 2 + sw * scale.x / 2, now.y, now.z});
  }

  scale = self.localScale();
  if (sides.y == 1 && sides.z == 1) {
    scale.y = 2 * o / sh;
    if (KeepAspectRatio) scale.x = scale.y;
    self.SetLocalScale(scale);
    const engine::Vec3 now = self.position();
    self.SetPosition({now.x, 0, now.z});
  } else if (sides.y == 1 && sides.z == 0) {
    const float top = worldOf(0, H).y;
    // The starting p.y and l.y still hold here, because the horizontal branches move the element
    // along x alone.
    scale.y = (top - (p.y - sh / 2)) / sh;
    if (KeepAspectRatio) scale.x = scale.y;
    self.SetLocalScale(scale);
    const engine::Vec3 now = self.localPosition();
    // The bottom side stays where it was.
    self.SetLocalPosition({now.x, l.y - sh / 2 + sh * scale.y / 2, now.z});
  } else if (sides.y == 0 && sides.z == 1) {
    const float bottom = worldOf(0, 0).y;
    scale.y = (sh / 2 + p.y - bottom) / sh;
    if (KeepAspectRatio) scale.x = scale.y;
    self.SetLocalScale(scale);
    const engine::Vec3 now = self.localPosition();
    // The top side stays where it was.
    self.SetLocalPosition({now.x, l.y + sh / 2 - sh * scale.y / 2, now.z});
  }
}

}  // namespace vesk
