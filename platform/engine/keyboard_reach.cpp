/*
 * Walks the element tree from the roots and gathers the components that pass Reachable, an
 * element's own before those of its children. The list is built anew on each call and holds plain
 * pointers that own nothing, so check them again after listeners have run.
 */
#include "platform/engine/keyboard_reach.h"

#include "platform/engine/button.h"
#include "platform/engine/input_field.h"
#include "platform/engine/platform.h"

namespace vesk::engine {
namespace {

bool Interactable(const Component& component) {
  if (const auto* button = dynamic_cast<const Button*>(&component)) return button->interactable;
  if (const auto* field = dynamic_cast<const InputField*>(&component)) return field->interactable;
  return false;
}

// Inactive subtrees are skipped whole: most of a screen's panels are hidden.
void Collect(const Platform& platform, const Element& element, std::vector<Component*>& stops) {
  // activeSelf is enough, as the walk gets here only through active ancestors.
  if (!element.activeSelf() || element.IsDestroyed()) return;
  for (const auto& component : element.components()) {
    if (Reachable(platform, *component)) stops.push_back(component.get());
  }
  for (const auto& child : element.children()) Collect(platform, *child, stops);
}

}  // namespace

bool Reachable(const Platform& platform, const Component& fieldOrButton) {
  if (!fieldOrButton.IsAttached() || !fieldOrButton.IsActiveAndEnabled() ||
      !Interactable(fieldOrButton)) {
    return false;
  }
  const Element& element = fieldOrButton.element();
  const Vec2 centre = platform.ScreenPositionOf(element);
  const Camera& camera = platform.MainCamera();
  if (centre.x < 0 || centre.y < 0 || centre.x > static_cast<float>(camera.pixelWidth()) ||
      centre.y > static_cast<float>(camera.pixelHeight())) {
    return false;  // slid away off the pane
  }
  const Element* hit = platform.RaycastTopmost(centre);
  // The hit may be a child, such as a button's own label; a hit outside the element's subtree
  // means something covers it.
  return hit != nullptr && hit->IsChildOf(element);
}

std::vector<Component*> TabStops(const Platform& platform) {
  std::vector<Component*> stops;
  for (const auto& root : platform.roots()) Collect(platform, *root, stops);
  return stops;
}

Button* FrontCancelButton(const Platform& platform) {
  Button* front = nullptr;
  for (Component* stop : TabStops(platform)) {
    if (auto* button = dynamic_cast<Button*>(stop); button != nullptr && button->isCancel) {
      // No early exit: a later match replaces an earlier one.
      front = button;
    }
  }
  return front;
}

}  // namespace vesk::engine
