/*
 * Lays a card with a title and a body over a pane by appending quads to the pane's draw list.
 * DrawOverlay takes the card's place from OverlayRect, then adds the dimming quad, the panel, the
 * title and the body, in that order, so that each lies over the one before. Text is laid out in
 * its own box and then shifted to pane pixels.
 */
#include "render/overlay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/quad_builders.h"
#include "render/text_layout.h"

namespace vesk::render {
namespace {

void AddText(RenderResources& resources, DrawList& list, const std::string& text,
             const PixelRect& box, int pixelSize, FontStyle style, Rgba colour) {
  TextStyle textStyle;
  textStyle.pixelSize = pixelSize;
  textStyle.style = style;
  textStyle.colour = colour;
  textStyle.richText = false;
  std::vector<PlacedGlyph> placed;
  LayoutText(resources.glyphs(), text, textStyle, static_cast<float>(box.w),
             static_cast<float>(box.h), placed);
  AddGlyphQuads(list, resources.glyphs(), placed, 1, -1, [&](float x, float y) {
    return Point{box.x + x, box.y + y};
  });
}

}  // namespace

PixelRect OverlayRect(int paneWidth, int paneHeight) {
  // Margin and height follow the pane down to a fixed minimum: a 480 x 800 pane gives margin 20
  // and height 200, so the card is 440 x 200 at (20, 580).
  const int margin = std::max(8, paneWidth / 24);
  const int height = std::max(60, paneHeight / 4);
  return {margin, paneHeight - height - margin, paneWidth - 2 * margin, height};
}

void DrawOverlay(RenderResources& resources, const Overlay& overlay, DrawList& list) {
  const PixelRect rect = OverlayRect(list.width, list.height);
  // Dim the pane a little so the card reads as in front.
  const float w = static_cast<float>(list.width), h = static_cast<float>(list.height);
  list.quads.push_back({{Point{0, 0}, Point{w, 0}, Point{w, h}, Point{0, h}},
                        0,
                        0,
                        1,
                        1,
                        Rgba{0, 0, 0, 90},
                        TextureKind::Solid,
                        0,
                        -1});
  const PictureId panel = resources.pictures().Find("", false);
  const Picture& picture = resources.pictures().Get(panel);
  // Passing the picture's own slice as the border draws the corners at one picture pixel per pane
  // pixel.
  AddPictureQuads(list, panel, picture, static_cast<float>(rect.w), static_cast<float>(rect.h),
                  static_cast<float>(picture.slice), Rgba{28, 30, 44, 235}, -1,
                  [&](float x, float y) {
                    return Point{rect.x + x, rect.y + y};
                  });
  // A 440 x 200 card at (20, 580) gets pad 22, title size 28 and a title box 42 high; the body
  // then starts at 644, is 114 high and uses size 21.
  const int pad = std::max(8, rect.w / 20);
  const int titleSize = std::max(12, rect.h / 7);
  const PixelRect titleBox{rect.x + pad, rect.y + pad, rect.w - 2 * pad, titleSize * 3 / 2};
  AddText(resources, list, overlay.title, titleBox, titleSize, FontStyle::Bold,
          Rgba{255, 214, 90, 255});
  const PixelRect bodyBox{rect.x + pad, titleBox.y + titleBox.h, rect.w - 2 * pad,
                          rect.y + rect.h - pad - (titleBox.y + titleBox.h)};
  AddText(resources, list, overlay.body, bodyBox, std::max(10, titleSize * 3 / 4),
          FontStyle::Regular, Rgba{240, 240, 245, 255});
}

}  // namespace vesk::render
