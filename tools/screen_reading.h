#pragma once

namespace vesk::engine {
class Element;
class Platform;
}  // namespace vesk::engine

namespace vesk::tools {

// What a bot can see of an element on its screen.
bool Shown(const engine::Element* element);
// Shown, with a Button that can be pressed.
bool Usable(const engine::Element* element);
// Shown, standing still (neither it nor a parent is being animated) and the
// topmost thing at its centre, or one of its children is: a tap there lands
// on it.
bool Reachable(engine::Platform& platform, const engine::Element* element);

}  // namespace vesk::tools
