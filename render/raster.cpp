/*
 * Describes shapes by signed distance, negative inside and positive outside, along with a bounding
 * box, and paints them with soft edges. Builders make basic shapes, and the combining functions
 * wrap the distance functions of their inputs in a new one, so results can be combined again. Fill
 * goes through the box block by block and turns distances at pixel centres into coverage for
 * Picture::Blend. What lies outside the box is not painted, so a new builder must give one that
 * holds its whole shape.
 */
#include "render/raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk::render {
namespace shapes {

Shape Circle(Point c, float r) {
  return {[c, r](float x, float y) { return std::hypot(x - c.x, y - c.y) - r; }, c.x - r, c.y - r,
          c.x + r, c.y + r};
}

Shape RoundedBox(Point c, float hw, float hh, float radius) {
  radius = std::clamp(radius, 0.0f, std::min(hw, hh));
  return {[c, hw, hh, radius](float x, float y) {
            // Offsets from an inner box whose corners are the centres of the round ones. With half
            // sizes 10 and 6 and radius 2, the middle of the right side has qx 2 and qy -4, which
            // gives 0; the square corner gives 2.83 - 2 = 0.83, outside; the centre gives -4 - 2 =
            // -6.
            const float qx = std::fabs(x - c.x) - (hw - radius);
            const float qy = std::fabs(y - c.y) - (hh - radius);
            const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
            return outside + std::min(std::max(qx, qy), 0.0f) - radius;
          },
          c.x - hw, c.y - hh, c.x + hw, c.y + hh};
}

Shape Segment(Point a, Point b, float hw) {
  return {[a, b, hw](float x, float y) {
            const float dx = b.x - a.x, dy = b.y - a.y;
            const float len2 = dx * dx + dy * dy;
            float t = len2 > 0 ? ((x - a.x) * dx + (y - a.y) * dy) / len2 : 0;
            // Keeping t between the two ends gives the line round caps; when a equals b, t is 0
            // and the shape is a circle.
            t = std::clamp(t, 0.0f, 1.0f);
            return std::hypot(x - (a.x + t * dx), y - (a.y + t * dy)) - hw;
          },
          std::min(a.x, b.x) - hw, std::min(a.y, b.y) - hw, std::max(a.x, b.x) + hw,
          std::max(a.y, b.y) + hw};
}

Shape ConvexPolygon(std::vector<Point> corners) {
  Shape shape;
  if (corners.empty()) return shape;
  shape.left = shape.right = corners[0].x;
  shape.top = shape.bottom = corners[0].y;
  for (const Point& p : corners) {
    shape.left = std::min(shape.left, p.x);
    shape.right = std::max(shape.right, p.x);
    shape.top = std::min(shape.top, p.y);
    shape.bottom = std::max(shape.bottom, p.y);
  }
  // Signed area tells which side of each edge is inside.
  float area = 0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point& p = corners[i];
    const Point& q = corners[(i + 1) % corners.size()];
    area += p.x * q.y - q.x * p.y;
  }
  // Lets corners come in either turning order: the square (0,0), (10,0), (10,10), (0,10) sums to
  // 200 and gives 1, the reverse order -200 and -1.
  const float side = area >= 0 ? 1.0f : -1.0f;
  shape.distance = [corners = std::move(corners), side](float x, float y) {
    // Inside, the nearest edge line; outside, the nearest point of an edge,
    // so a grown polygon gets round corners.
    float plane = -1e9f;
    float nearest = 1e9f;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Point& p = corners[i];
      const Point& q = corners[(i + 1) % corners.size()];
      const float ex = q.x - p.x, ey = q.y - p.y;
      const float len2 = ex * ex + ey * ey;
      // A repeated corner makes an edge without length or direction, which would divide by zero
      // below.
      if (len2 <= 0) continue;
      plane = std::max(plane, side * ((x - p.x) * ey - (y - p.y) * ex) / std::sqrt(len2));
      const float t = std::clamp(((x - p.x) * ex + (y - p.y) * ey) / len2, 0.0f, 1.0f);
      nearest = std::min(nearest, std::hypot(x - (p.x + t * ex), y - (p.y + t * ey)));
    }
    // In that 10 x 10 square, (5, 3) gives -3 from the top edge. At (13, 14) the edge lines say
    // only 4, while the corner is truly 5 away.
    return plane <= 0 ? plane : nearest;
  };
  return shape;
}

Shape Outline(Shape shape, float hw) {
  // Taking the absolute value makes the old edge the middle of a band 2 * hw wide, so the box
  // grows by hw on each side.
  Shape band{[inner = shape.distance, hw](float x, float y) { return std::fabs(inner(x, y)) - hw; },
             shape.left - hw, shape.top - hw, shape.right + hw, shape.bottom + hw};
  return band;
}

Shape Union(Shape a, Shape b) {
  return {
      [da = a.distance, db = b.distance](float x, float y) { return std::min(da(x, y), db(x, y)); },
      std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
      std::max(a.bottom, b.bottom)};
}

Shape Subtract(Shape from, Shape cut) {
  return {[da = from.distance, db = cut.distance](float x, float y) {
            // Negating the cut turns it inside out. A point 3 inside the shape and 1 inside the
            // cut gives max(-3, 1) = 1, so it is outside.
            return std::max(da(x, y), -db(x, y));
          },
          from.left, from.top, from.right, from.bottom};
}

Shape Intersect(Shape a, Shape b) {
  return {
      [da = a.distance, db = b.distance](float x, float y) { return std::max(da(x, y), db(x, y)); },
      std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
      std::min(a.bottom, b.bottom)};
}

Shape Diamond(Point c, float hw, float hh, float radius) {
  // A smaller diamond grown by the radius keeps the corners round.
  const float len = std::hypot(hw, hh);
  // Moves the sides in by exactly the radius, so growing puts them back in place. For 30 x 40 and
  // radius 3, len is 50 and the shrinks are 3.75 and 5; the inner diamond is 26.25 x 35, and its
  // upper tip ends at 38 instead of 40. Both half sizes must be above zero, and the radius below
  // hw * hh / len, here 24.
  const float shrinkW = radius * len / hh, shrinkH = radius * len / hw;
  Shape inner = ConvexPolygon({{c.x, c.y - hh + shrinkH},
                               {c.x + hw - shrinkW, c.y},
                               {c.x, c.y + hh - shrinkH},
                               {c.x - hw + shrinkW, c.y}});
  return {[d = inner.distance, radius](float x, float y) { return d(x, y) - radius; }, c.x - hw,
          c.y - hh, c.x + hw, c.y + hh};
}

}  // namespace shapes

void Fill(Picture& picture, const Shape& shape, Rgba colour) {
  if (!shape.distance) return;
  // The extra pixel on each side leaves room for the soft edge, which reaches half a pixel past
  // the shape.
  const int x0 = std::max(0, static_cast<int>(std::floor(shape.left)) - 1);
  const int y0 = std::max(0, static_cast<int>(std::floor(shape.top)) - 1);
  const int x1 = std::min(picture.width, static_cast<int>(std::ceil(shape.right)) + 1);
  const int y1 = std::min(picture.height, static_cast<int>(std::ceil(shape.bottom)) + 1);
  // Every shape's distance changes by no more than the point moves (each is
  // a signed distance, or a min or max of them), so a block whose centre lies
  // farther inside or outside than its half diagonal and half a pixel is
  // covered, or missed, whole: its pixels need no distance of their own.
  constexpr int kBlock = 8;
  constexpr float kSlack = 0.5f + 0.01f;
  for (int by = y0; by < y1; by += kBlock) {
    const int bh = std::min(kBlock, y1 - by);
    for (int bx = x0; bx < x1; bx += kBlock) {
      const int bw = std::min(kBlock, x1 - bx);
      // A full 8 x 8 block has a reach of about 6.17: a centre distance of 7 skips it, -7 fills it
      // whole, and 3 has each pixel measured. Blocks at the right and bottom may be smaller and
      // get a shorter reach.
      const float reach = std::hypot(static_cast<float>(bw), static_cast<float>(bh)) / 2 + kSlack;
      const float centre = shape.distance(bx + bw / 2.0f, by + bh / 2.0f);
      if (centre > reach) continue;
      const bool inside = centre < -reach;
      for (int y = by; y < by + bh; ++y) {
        for (int x = bx; x < bx + bw; ++x) {
          // The edge is spread over one pixel: distance 0 gives coverage 0.5, -0.25 gives 0.75,
          // and 0.5 or more gives none.
          const float coverage = inside ? 1.0f : 0.5f - shape.distance(x + 0.5f, y + 0.5f);
          if (coverage > 0) picture.Blend(x, y, colour, std::min(coverage, 1.0f));
        }
      }
    }
  }
}

}  // namespace vesk::render
