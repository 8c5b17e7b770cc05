#pragma once

namespace vesk::tween {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, OutBounce };

// The eased progress for t in [0, 1] (t is clamped), the standard curves.
float Evaluate(Ease ease, float t);

}  // namespace vesk::tween
