#pragma once

#include <map>
#include <string>
#include <vector>

#include "render/card_face.h"
#include "render/font_library.h"
#include "render/picture.h"

namespace vesk::render {

// Painted cards are this many pixels; every card keeps the 2:3 shape.
inline constexpr int kCardPictureWidth = 240;
inline constexpr int kCardPictureHeight = 360;

// A text the painter writes on a card: its glyphs (bold) at a pixel size,
// over a dark outline grown by `outline` pixels.
struct CardLabel {
  std::string text;
  int size = 0;
  int outline = 0;
  friend auto operator<=>(const CardLabel&, const CardLabel&) = default;
};

// The ink of a label and of its outline (see TextInk).
struct LabelInk {
  Picture glyphs;
  Picture outline;
};

// Where the painter gets its labels' ink.
class LabelInks {
 public:
  virtual ~LabelInks() = default;
  virtual const LabelInk& Ink(const CardLabel& label) = 0;
};

// Ink made from the fonts as it is asked for (on the fonts' thread only).
class FontLabelInks final : public LabelInks {
 public:
  explicit FontLabelInks(FontLibrary& fonts) : fonts_(fonts) {}
  const LabelInk& Ink(const CardLabel& label) override;

 private:
  FontLibrary& fonts_;
  std::map<CardLabel, LabelInk> inks_;
};

// Paints the card pictures: a cream rim, the body in the card's colour, a
// white diamond with the value or symbol large in the middle, small indices
// in two corners. Black cards carry a four-colour diamond; once coloured, the
// same diamond sits on a body of the chosen colour.
class CardPainter {
 public:
  explicit CardPainter(LabelInks& inks) : inks_(inks) {}

  Picture PaintFace(const CardFace& face);
  Picture PaintBack();

  // Every label a face or the back is written with.
  static std::vector<CardLabel> LabelsOf(const CardFace& face);
  static std::vector<CardLabel> LabelsOfBack();

 private:
  LabelInks& inks_;
};

}  // namespace vesk::render
