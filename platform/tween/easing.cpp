/*
 * Maps linear progress to eased progress: Evaluate clamps t, then picks the curve by its Ease.
 */
#include "platform/tween/easing.h"

#include <algorithm>

namespace vesk::tween {
namespace {

// Four parabolas, each shifted to its own low point: at t = 1.5 / 2.75 the second gives 0.75, and
// it meets its neighbours at 1.
float OutBounce(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return t * (2 - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - (-2 * t + 2) * (-2 * t + 2) / 2;
    case Ease::OutBounce:
      return OutBounce(t);
  }
  return t;
}

}  // namespace vesk::tween
