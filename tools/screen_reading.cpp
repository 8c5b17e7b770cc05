#include "tools/screen_reading.h"

#include "platform/engine/button.h"
#include "platform/engine/element.h"
#include "platform/engine/platform.h"
#include "platform/tween/tweener.h"

namespace vesk::tools {

bool Shown(const engine::Element* element) {
  return element != nullptr && element->activeInHierarchy();
}

bool Usable(const engine::Element* element) {
  if (!Shown(element)) return false;
  const auto* button = element->GetComponent<engine::Button>();
  return button != nullptr && button->interactable;
}

bool Reachable(engine::Platform& platform, const engine::Element* element) {
  if (!Shown(element)) return false;
  const tween::Tweener& tweener = tween::Tweener::Of(platform);
  for (const engine::Element* at = element; at != nullptr; at = at->parent()) {
    if (tweener.IsTweening(*at)) return false;
  }
  for (const engine::Element* hit = platform.RaycastTopmost(platform.ScreenPositionOf(*element));
       hit != nullptr; hit = hit->parent()) {
    if (hit == element) return true;
  }
  return false;
}

}  // namespace vesk::tools
