#pragma once

#include <string>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace vesk::engine {

enum class TextAlignment { Left, Center, Right };

// A text label drawn inside the rectangle; "<color=#rrggbb>" tags are the
// renderer's business.
class Text final : public Component {
 public:
  Text() { SetPassive(); }
  std::string text;
  float fontSize = 36;
  Color color{0, 0, 0, 1};
  TextAlignment alignment = TextAlignment::Center;
  bool raycastTarget = false;
};

}  // namespace vesk::engine
