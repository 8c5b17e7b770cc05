#pragma once

#include <optional>
#include <span>
#include <string>

#include "platform/engine/math.h"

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
// A screen point where a press lands on the element itself, leftmost first
// (a card of an overlapping hand shows only its left strip); none when
// nothing of it can be reached.
std::optional<engine::Vec2> VisiblePoint(engine::Platform& platform,
                                         const engine::Element& element);
// Of the elements a bot could tap, the one a person would: the topmost of
// those a tap reaches, else the topmost of them all (to wait for); null for
// none. Topmost as the screen is drawn: children above their parents, later
// siblings above earlier ones.
engine::Element* OnTop(engine::Platform& platform, std::span<engine::Element* const> candidates);

// "Canvas/GameRoomPage/HostChangePopup/ContinueButton".
std::string PathOf(const engine::Element& element);
// Why a tap at a shown element's centre does not land on it, for a report.
std::string WhyUnreachable(engine::Platform& platform, const engine::Element& element);

}  // namespace vesk::tools
