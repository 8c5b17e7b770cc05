#pragma once

#include <optional>
#include <string_view>

#include "render/picture.h"

namespace vesk::render {

// Pictures for images that name no file: white shapes that the image's colour
// tints. Templates name them by these paths.
inline constexpr std::string_view kPanelPath = "UI/Panel";
inline constexpr std::string_view kButtonPath = "UI/Button";
inline constexpr std::string_view kCirclePath = "UI/Circle";
inline constexpr std::string_view kRingPath = "UI/Ring";
// A ring with two arrow heads (the turn direction).
inline constexpr std::string_view kTurnRingPath = "UI/TurnRing";
inline constexpr std::string_view kSkipIconPath = "UI/Skip";
inline constexpr std::string_view kReverseIconPath = "UI/Reverse";

// A rounded panel that stretches to any rectangle (its corners keep their size).
Picture PaintPanel();
// A rounded button with a light top and a shaded lower edge.
Picture PaintButton();

// One of the named shapes above; none for another path.
std::optional<Picture> PaintUiPicture(std::string_view path);

}  // namespace vesk::render
