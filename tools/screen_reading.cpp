/*
 * Tells a bot what it can see and tap, from the element tree, running tweens and the platform's
 * raycast. Shown is the base test; Usable adds a pressable button, Reachable adds standing still
 * and being hit at the centre. OnTop ranks candidates by Reachable first and by drawing order
 * second.
 */
#include "tools/screen_reading.h"

#include <algorithm>
#include <vector>

#include "platform/engine/button.h"
#include "platform/engine/element.h"
#include "platform/engine/platform.h"
#include "platform/tween/tweener.h"

namespace vesk::tools {

namespace {

// An animated ancestor carries the element along, so the whole chain up to the root is asked.
bool Moving(engine::Platform& platform, const engine::Element& element) {
  const tween::Tweener& tweener = tween::Tweener::Of(platform);
  for (const engine::Element* at = &element; at != nullptr; at = at->parent()) {
    if (tweener.IsTweening(*at)) return true;
  }
  return false;
}

// The sibling indices from the root down: a later place in this order is
// drawn above an earlier one, as the raycast finds it.
std::vector<int> DrawingPlace(const engine::Element& element) {
  std::vector<int> place;
  for (const engine::Element* at = &element; at != nullptr; at = at->parent()) {
    place.push_back(at->GetSiblingIndex());
  }
  // The walk went upwards; the comparison in OnTop needs the root's index first.
  std::reverse(place.begin(), place.end());
  return place;
}

}  // namespace

bool Shown(const engine::Element* element) {
  return element != nullptr && element->activeInHierarchy();
}

bool Usable(const engine::Element* element) {
  if (!Shown(element)) return false;
  const auto* button = element->GetComponent<engine::Button>();
  return button != nullptr && button->interactable;
}

bool Reachable(engine::Platform& platform, const engine::Element* element) {
  if (!Shown(element) || Moving(platform, *element)) return false;
  // The hit may be a child, so the walk goes up from it. A hit on the element's parent does not
  // count, as the element is not among that one's ancestors.
  for (const engine::Element* hit = platform.RaycastTopmost(platform.ScreenPositionOf(*element));
       hit != nullptr; hit = hit->parent()) {
    if (hit == element) return true;
  }
  return false;
}

std::optional<engine::Vec2> VisiblePoint(engine::Platform& platform,
                                         const engine::Element& element) {
  // Probes lie 8 local units apart on the horizontal middle line, counted from the centre: a width
  // of 40 tries x = -12, -4, 4 and 12.
  constexpr float kProbe = 8;
  const engine::Vec2 size = element.size();
  for (float x = -size.x / 2 + kProbe; x < size.x / 2; x += kProbe) {
    const engine::Vec3 world = element.TransformPoint({x, 0, 0});
    const engine::Vec3 screen = platform.MainCamera().WorldToScreenPoint(world);
    const engine::Vec2 at{screen.x, screen.y};
    // Stricter than Reachable: a child on top does not count here.
    if (platform.RaycastTopmost(at) == &element) return at;
  }
  return std::nullopt;
}

engine::Element* OnTop(engine::Platform& platform, std::span<engine::Element* const> candidates) {
  engine::Element* best = nullptr;
  bool bestReachable = false;
  std::vector<int> bestPlace;
  for (engine::Element* candidate : candidates) {
    if (candidate == nullptr) continue;
    const bool reachable = Reachable(platform, candidate);
    if (bestReachable && !reachable) continue;
    std::vector<int> place = DrawingPlace(*candidate);
    // A reachable candidate replaces an unreachable one wherever it is drawn. Otherwise the lists
    // are compared from the front: {0, 2} beats {0, 1, 5}, and the child {0, 2, 0} beats its
    // parent {0, 2}. On equal places the earlier candidate stays.
    if (best == nullptr || (reachable && !bestReachable) || place > bestPlace) {
      best = candidate;
      bestReachable = reachable;
      bestPlace = std::move(place);
    }
  }
  return best;
}

std::string PathOf(const engine::Element& element) {
  std::string path = element.name();
  for (const engine::Element* at = element.parent(); at != nullptr; at = at->parent()) {
    path = at->name() + "/" + path;
  }
  return path;
}

// Makes the tests of Reachable in the same order, so the first that fails is told. Call it only
// when Reachable was false: for a reachable element the last line would name the element itself or
// its child.
std::string WhyUnreachable(engine::Platform& platform, const engine::Element& element) {
  if (!Shown(&element)) return "it is not shown";
  if (Moving(platform, element)) return "it is still moving";
  const engine::Element* hit = platform.RaycastTopmost(platform.ScreenPositionOf(element));
  if (hit == nullptr) return "nothing at its centre takes a tap";
  return PathOf(*hit) + " is on top of it";
}

}  // namespace vesk::tools
