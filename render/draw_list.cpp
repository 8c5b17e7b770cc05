/*
 * Geometry helpers and the per-frame reset for the lists of quads that make up a pane's picture.
 */
#include "render/draw_list.h"

#include <algorithm>
#include <cmath>

namespace vesk::render {

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
  // Rectangles that miss each other give a negative span, which is held at 0: x spans 0..10 and
  // 20..30 yield w = max(0, 10 - 20) = 0.
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool Quad::IsAxisAligned() const {
  constexpr float kEps = 0.01f;
  const auto same = [](float a, float b) { return std::fabs(a - b) < kEps; };
  return same(corners[0].y, corners[1].y) && same(corners[3].y, corners[2].y) &&
         same(corners[0].x, corners[3].x) && same(corners[1].x, corners[2].x) &&
         corners[1].x > corners[0].x && corners[3].y > corners[0].y;
}

void DrawList::Clear(int paneWidth, int paneHeight) {
  width = paneWidth;
  height = paneHeight;
  clips.clear();
  quads.clear();
  rawImages.clear();
}

}  // namespace vesk::render
