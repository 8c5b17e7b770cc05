/*
 * Builds the action symbols as lists of shapes, every measure a fraction of the half size s; the
 * caller fills the parts.
 */
#include "render/symbols.h"

#include <utility>

namespace vesk::render {

// Lowering the distance everywhere moves the outline outwards by that much; the bounds move too,
// so they still enclose the shape.
Shape Grow(Shape shape, float by) {
  return {[d = std::move(shape.distance), by](float x, float y) { return d(x, y) - by; },
          shape.left - by, shape.top - by, shape.right + by, shape.bottom + by};
}

std::vector<Shape> SkipSymbol(Point c, float s, float grow) {
  // A ring struck through: "no turn for you".
  const float stroke = s * 0.15f + grow;
  const float r = s * 0.78f;
  // 0.7071 is the cosine of 45 degrees, so the bar's ends lie on the ring's circle.
  const float k = r * 0.7071f;
  return {shapes::Outline(shapes::Circle(c, r), stroke),
          shapes::Segment({c.x - k, c.y + k}, {c.x + k, c.y - k}, stroke)};
}

std::vector<Shape> ReverseSymbol(Point c, float s, float grow) {
  // Two arrows side by side pointing opposite ways.
  std::vector<Shape> parts;
  const float stroke = s * 0.13f + grow;
  // With dir 1 the arrow stands right of centre and points up; -1 mirrors both.
  for (const float dir : {1.0f, -1.0f}) {
    const float x = c.x + dir * s * 0.34f;
    const float tipY = c.y - dir * s * 0.92f;
    const float tailY = c.y + dir * s * 0.85f;
    const float headY = tipY + dir * s * 0.55f;
    parts.push_back(shapes::Segment({x, tailY}, {x, headY}, stroke));
    const float headHalf = s * 0.36f;
    // The head's base lies 0.05 s past the shaft's end, so the two overlap without a gap.
    parts.push_back(Grow(shapes::ConvexPolygon({{x, tipY},
                                                {x + headHalf, headY + dir * s * 0.05f},
                                                {x - headHalf, headY + dir * s * 0.05f}}),
                         grow + s * 0.03f));
  }
  return parts;
}

}  // namespace vesk::render
