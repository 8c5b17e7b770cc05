#pragma once

#include <vector>

#include "platform/engine/platform.h"
#include "render/draw_list.h"
#include "render/glyph_cache.h"
#include "render/picture_library.h"
#include "render/text_layout.h"

namespace vesk::render {

// Turns a device's "Canvas" and everything active below it into a draw list
// at the pane's pixel size, in hierarchy order (children over parents, later
// siblings over earlier ones). Each element draws its image, raw image and
// text over its rectangle through the element's world transform and the
// camera, so a turn about z turns the quad and a spin about y narrows it by
// the cosine of the angle. Masks, and scroll views' viewports, clip their
// children to the screen box of their rectangle. Labels take colour tags,
// except an input field's label, which shows what was typed (with its caret
// and selection while edited). The button with the keyboard focus wears a
// ring around its rectangle.
class SceneWalker {
 public:
  SceneWalker(PictureLibrary& pictures, GlyphCache& glyphs)
      : pictures_(pictures), glyphs_(glyphs) {}

  void Build(const engine::Platform& platform, DrawList& list);

 private:
  struct ScreenFrame;
  void Walk(const engine::Element& element, const engine::Affine& parentWorld, int clip);
  void DrawImage(const engine::Element& element, const engine::Image& image,
                 const ScreenFrame& frame, int clip);
  void DrawRaw(const engine::RawImage& image, const ScreenFrame& frame, int clip);
  void DrawText(const engine::Element& element, const engine::Text& text, const ScreenFrame& frame,
                int clip);
  void DrawFocusRing(const ScreenFrame& frame, int clip);
  void AddSolid(const std::array<Point, 4>& corners, Rgba colour, int clip);
  int PushClip(const ScreenFrame& frame, int clip);

  PictureLibrary& pictures_;
  GlyphCache& glyphs_;
  // Per build:
  const engine::Platform* platform_ = nullptr;
  const engine::Button* focusedButton_ = nullptr;
  DrawList* list_ = nullptr;
  std::vector<const engine::Element*> viewports_;
  std::vector<const engine::Element*> plainLabels_;
  std::vector<PlacedGlyph> placed_;
  std::vector<PlacedGlyph> anchorPlaced_;
};

}  // namespace vesk::render
