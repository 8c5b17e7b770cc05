/*
 * Paints the built-in interface pictures from shapes, in code instead of from image files.
 * PaintUiPicture maps a path to a picture of fixed size and paints it anew on each call. The panel
 * and the button also get a slice margin, which keeps their corners whole when they are stretched.
 */
#include "render/ui_painter.h"

#include <vector>

#include "render/raster.h"
#include "render/symbols.h"

namespace vesk::render {
namespace {

constexpr Rgba kWhite{255, 255, 255, 255};

Picture PaintShapes(int size, const std::vector<Shape>& parts) {
  Picture picture(size, size);
  for (const Shape& part : parts) Fill(picture, part, kWhite);
  return picture;
}

Picture PaintTurnRing() {
  constexpr int kSize = 256;
  constexpr Point c{kSize / 2.0f, kSize / 2.0f};
  constexpr float r = 96, stroke = 7;
  Picture picture(kSize, kSize);
  Fill(picture, shapes::Outline(shapes::Circle(c, r), stroke), kWhite);
  // Heads at the top and the bottom, pointing clockwise as seen on screen.
  for (const float dir : {1.0f, -1.0f}) {
    // At the top the tip is (158, 32) with its back at x 120, so it points right; at the bottom it
    // is (98, 224) with its back at x 136.
    const Point tip{c.x + dir * 30, c.y - dir * r};
    const Point back1{c.x - dir * 8, c.y - dir * (r + 22)};
    const Point back2{c.x - dir * 8, c.y - dir * (r - 22)};
    Fill(picture, Grow(shapes::ConvexPolygon({tip, back1, back2}), 2), kWhite);
  }
  return picture;
}

}  // namespace

Picture PaintPanel() {
  Picture panel(64, 64);
  Fill(panel, shapes::RoundedBox({32, 32}, 32, 32, 18), kWhite);
  // Wider than the corner radius of 18, so the whole curve stays in the part that is not
  // stretched.
  panel.slice = 22;
  return panel;
}

Picture PaintButton() {
  Picture button(96, 96);
  Fill(button, shapes::RoundedBox({48, 48}, 48, 48, 26), Rgba{178, 178, 188, 255});
  // The face sits a little higher than the shaded rim below it and darkens
  // gently towards its lower edge.
  Picture face(96, 96);
  // Leaves 1 pixel of rim at the top and sides and 5 at the bottom.
  Fill(face, shapes::RoundedBox({48, 46}, 47, 45, 25), kWhite);
  for (int y = 52; y < 96; ++y) {
    for (int x = 0; x < 96; ++x) {
      const Rgba c = face.At(x, y);
      if (c.a == 0) continue;
      // The darkening is slight: at y 90 shade is 0.26, and white 255 becomes 235. Alpha stays, so
      // the soft edge does too.
      const float shade = 0.3f * (y - 52) / 44.0f;
      const auto down = [shade](std::uint8_t v) {
        return static_cast<std::uint8_t>(v * (1 - shade * 0.3f));
      };
      face.Set(x, y, {down(c.r), down(c.g), down(c.b), c.a});
    }
  }
  button.Draw(face, 0, 0);
  button.slice = 32;
  return button;
}

std::optional<Picture> PaintUiPicture(std::string_view path) {
  if (path == kPanelPath) return PaintPanel();
  if (path == kButtonPath) return PaintButton();
  if (path == kCirclePath) return PaintShapes(128, {shapes::Circle({64, 64}, 63)});
  if (path == kRingPath)
    return PaintShapes(128, {shapes::Outline(shapes::Circle({64, 64}, 58), 5)});
  if (path == kTurnRingPath) return PaintTurnRing();
  if (path == kSkipIconPath) return PaintShapes(128, SkipSymbol({64, 64}, 56));
  if (path == kReverseIconPath) return PaintShapes(128, ReverseSymbol({64, 64}, 56));
  return std::nullopt;
}

}  // namespace vesk::render
