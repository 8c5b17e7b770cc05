#pragma once

#include <vector>

#include "render/raster.h"

namespace vesk::render {

// The symbols of the action cards, sized to fit a square of the given half
// size around centre; the card faces and the effect icons share them.
// `grow` widens every stroke, for the dark outline drawn beneath.
std::vector<Shape> SkipSymbol(Point centre, float halfSize, float grow = 0);
std::vector<Shape> ReverseSymbol(Point centre, float halfSize, float grow = 0);

// A shape grown by a distance on every side.
Shape Grow(Shape shape, float by);

}  // namespace vesk::render
