#pragma once

#include <string_view>

#include "render/picture.h"
#include "render/raster.h"

typedef struct _TTF_Font TTF_Font;

namespace vesk::render {

// A text's ink: white, its coverage in the alpha channel, cropped to the
// pixels it covers. outline > 0 draws the glyphs grown by that many pixels.
// Empty when the font is missing or the text draws nothing.
Picture TextInk(TTF_Font* font, std::string_view utf8, int outline = 0);

// Lays ink over a picture in one colour, the middle of its ink on centre.
void StampInk(Picture& onto, const Picture& ink, Point centre, Rgba colour);

}  // namespace vesk::render
