#pragma once

#include <string_view>
#include <vector>

#include "platform/engine/text.h"
#include "render/glyph_cache.h"
#include "render/picture.h"

namespace vesk::render {

struct TextStyle {
  int pixelSize = 16;
  FontStyle style = FontStyle::Regular;
  Rgba colour;
  engine::TextAlignment alignment = engine::TextAlignment::Center;
  // Whether colour tags apply (an input field shows what was typed as it is).
  bool richText = true;
};

// Where a caret stands: the pen position before a letter (or after the last)
// and the line's top, in box pixels.
struct CaretPlace {
  float x = 0;
  float top = 0;
  float height = 0;
};

// A glyph's ink placed in a box: its top-left corner in pixels from the
// box's top-left corner (y down).
struct PlacedGlyph {
  GlyphId glyph;
  float x;
  float y;
  Rgba colour;
};

// Lays a label out in a box of the given pixel size: colour tags applied,
// lines broken at '\n' and wrapped between words to the box's width (a word
// wider than the box stays whole), each line aligned, the lines together
// centred in the box's height. Appends to out. With caretAt, also tells where
// a caret before letter caretIndex stands (clamped to the letters there are).
void LayoutText(GlyphCache& glyphs, std::string_view text, const TextStyle& style, float boxWidth,
                float boxHeight, std::vector<PlacedGlyph>& out, int caretIndex = 0,
                CaretPlace* caretAt = nullptr);

}  // namespace vesk::render
