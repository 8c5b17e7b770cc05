#pragma once

#include <vector>

namespace vesk::engine {

class Button;
class Component;
class Platform;

// What the keyboard can reach on a device's screen is what a person could
// click there now: an active, enabled, interactable field or button whose
// centre lies on the pane with nothing in front of it. So a popup's backdrop
// or a loading overlay keeps the keyboard off what lies below.
bool Reachable(const Platform& platform, const Component& fieldOrButton);

// The reachable fields and buttons in hierarchy order: the Tab order.
std::vector<Component*> TabStops(const Platform& platform);

// The reachable cancel button (Button::isCancel) drawn in front of the
// others, the last in hierarchy order; null when there is none.
Button* FrontCancelButton(const Platform& platform);

}  // namespace vesk::engine
