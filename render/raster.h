#pragma once

#include <functional>
#include <vector>

#include "render/picture.h"

namespace vesk::render {

struct Point {
  float x = 0;
  float y = 0;
};

// A shape for the painter: the signed distance in pixels from a point to its
// edge (negative inside), and the box outside which it has no pixels. Edges
// come out anti-aliased because a pixel's coverage follows the distance.
struct Shape {
  std::function<float(float x, float y)> distance;
  float left = 0, top = 0, right = 0, bottom = 0;
};

namespace shapes {

Shape Circle(Point centre, float radius);
// A rectangle with rounded corners, given by its centre and half sizes.
Shape RoundedBox(Point centre, float halfWidth, float halfHeight, float radius);
// A line from a to b with round ends.
Shape Segment(Point a, Point b, float halfWidth);
// Corners in order (either turn); the polygon must be convex.
Shape ConvexPolygon(std::vector<Point> corners);
// A band of the given half width along the shape's edge.
Shape Outline(Shape shape, float halfWidth);
Shape Union(Shape a, Shape b);
Shape Subtract(Shape from, Shape cut);
Shape Intersect(Shape a, Shape b);
// A diamond with rounded corners.
Shape Diamond(Point centre, float halfWidth, float halfHeight, float radius);

}  // namespace shapes

// Lays the shape over the picture in one colour.
void Fill(Picture& picture, const Shape& shape, Rgba colour);

}  // namespace vesk::render
