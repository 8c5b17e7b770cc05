#pragma once

#include "render/card_face.h"
#include "render/font_library.h"
#include "render/picture.h"

namespace vesk::render {

// Painted cards are this many pixels; every card keeps the 2:3 shape.
inline constexpr int kCardPictureWidth = 240;
inline constexpr int kCardPictureHeight = 360;

// Paints the card pictures: a cream rim, the body in the card's colour, a
// white diamond with the value or symbol large in the middle, small indices
// in two corners. Black cards carry a four-colour diamond; once coloured, the
// same diamond sits on a body of the chosen colour.
class CardPainter {
 public:
  explicit CardPainter(FontLibrary& fonts) : fonts_(fonts) {}

  Picture PaintFace(const CardFace& face);
  Picture PaintBack();

 private:
  FontLibrary& fonts_;
};

}  // namespace vesk::render
