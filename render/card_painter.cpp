#include "render/card_painter.h"

#include <string>
#include <vector>

#include "render/ink.h"
#include "render/raster.h"
#include "render/symbols.h"

namespace vesk::render {
namespace {

constexpr Rgba kRim{250, 247, 240, 255};
constexpr Rgba kEdge{40, 40, 48, 110};
constexpr Rgba kInk{28, 28, 36, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{30, 30, 38, 255};
constexpr Rgba kRed{224, 52, 48, 255};
constexpr Rgba kYellow{246, 196, 32, 255};
constexpr Rgba kGreen{52, 160, 76, 255};
constexpr Rgba kBlue{36, 120, 220, 255};

constexpr float kW = kCardPictureWidth;
constexpr float kH = kCardPictureHeight;
constexpr Point kMiddle{kW / 2, kH / 2};

Rgba ColourOf(const std::string& name) {
  if (name == "red") return kRed;
  if (name == "yellow") return kYellow;
  if (name == "green") return kGreen;
  if (name == "blue") return kBlue;
  return kBlack;
}

Rgba Lighter(Rgba c, float amount) {
  const auto up = [amount](std::uint8_t v) {
    return static_cast<std::uint8_t>(v + (255 - v) * amount);
  };
  return {up(c.r), up(c.g), up(c.b), c.a};
}

void FillAll(Picture& picture, const std::vector<Shape>& parts, Rgba colour) {
  for (const Shape& part : parts) Fill(picture, part, colour);
}

// The card's outline and body; returns the body's shape for clipping.
Shape PaintBody(Picture& card, Rgba body) {
  const Shape rim = shapes::RoundedBox(kMiddle, kW / 2 - 1, kH / 2 - 1, 22);
  Fill(card, rim, kRim);
  Fill(card, shapes::Outline(rim, 1.2f), kEdge);
  const Shape inner = shapes::RoundedBox(kMiddle, kW / 2 - 14, kH / 2 - 14, 14);
  Fill(card, inner, body);
  // A soft sheen across the upper half so the colour reads as a card.
  Fill(card,
       shapes::Intersect(
           inner, shapes::ConvexPolygon({{0, 0}, {kW, 0}, {kW, kH * 0.18f}, {0, kH * 0.42f}})),
       Rgba{255, 255, 255, 28});
  return inner;
}

// The four-colour diamond of the black cards (and their coloured faces).
void PaintFourColours(Picture& card, Point centre, float hw, float hh, float radius) {
  const Shape diamond = shapes::Diamond(centre, hw, hh, radius);
  Fill(card, Grow(diamond, 5), kWhite);
  const Rgba quarters[4] = {kRed, kYellow, kGreen, kBlue};
  const Point corners[4][4] = {{{centre.x - hw, centre.y - hh},
                                {centre.x, centre.y - hh},
                                centre,
                                {centre.x - hw, centre.y}},
                               {{centre.x, centre.y - hh},
                                {centre.x + hw, centre.y - hh},
                                {centre.x + hw, centre.y},
                                centre},
                               {centre,
                                {centre.x + hw, centre.y},
                                {centre.x + hw, centre.y + hh},
                                {centre.x, centre.y + hh}},
                               {{centre.x - hw, centre.y},
                                centre,
                                {centre.x, centre.y + hh},
                                {centre.x - hw, centre.y + hh}}};
  for (int i = 0; i < 4; ++i) {
    const Shape quarter =
        shapes::ConvexPolygon({corners[i][0], corners[i][1], corners[i][2], corners[i][3]});
    Fill(card, shapes::Intersect(diamond, quarter), quarters[i]);
  }
}

bool IsNumber(const std::string& value) {
  return value.size() == 1 && value[0] >= '0' && value[0] <= '9';
}

std::string Label(const std::string& value) {
  if (value == "draw2") return "+2";
  if (value == "draw4") return "+4";
  return value;
}

// Text with a dark outline, centred on a point; 6 and 9 get a bar beneath.
void PaintLabel(Picture& card, FontLibrary& fonts, const std::string& text, Point centre, int size,
                Rgba colour, int outline) {
  TTF_Font* font = fonts.Get(size, FontStyle::Bold);
  const Picture ink = TextInk(font, text);
  if (ink.Empty()) return;
  if (text == "6" || text == "9") {
    const float barY = centre.y + ink.height * 0.5f + size * 0.08f;
    const float half = ink.width * 0.36f, thick = size * 0.045f;
    const Shape bar = shapes::Segment({centre.x - half, barY}, {centre.x + half, barY}, thick);
    Fill(card, Grow(bar, static_cast<float>(outline)), kInk);
    Fill(card, bar, colour);
  }
  StampInk(card, TextInk(font, text, outline), centre, kInk);
  StampInk(card, ink, centre, colour);
}

// The big middle of a coloured card: number, "+2", skip or reverse.
void PaintCentre(Picture& card, FontLibrary& fonts, const CardFace& face, Rgba colour) {
  const float s = kW * 0.25f;
  if (face.value == "skip" || face.value == "reverse") {
    const bool skip = face.value == "skip";
    FillAll(card, skip ? SkipSymbol(kMiddle, s, 5) : ReverseSymbol(kMiddle, s, 5), kInk);
    FillAll(card, skip ? SkipSymbol(kMiddle, s) : ReverseSymbol(kMiddle, s), colour);
    return;
  }
  PaintLabel(card, fonts, Label(face.value), kMiddle, IsNumber(face.value) ? 150 : 84, colour, 5);
}

// The small value in the top-left corner; the bottom-right one is the same
// turned half round.
Picture CornerIndex(FontLibrary& fonts, const CardFace& face) {
  Picture corner(64, 72);
  const Point centre{32, 36};
  if (face.value == "wild") {
    PaintFourColours(corner, centre, 16, 22, 3);
  } else if (face.value == "skip") {
    FillAll(corner, SkipSymbol(centre, 17, 3), kInk);
    FillAll(corner, SkipSymbol(centre, 17), kWhite);
  } else if (face.value == "reverse") {
    FillAll(corner, ReverseSymbol(centre, 18, 3), kInk);
    FillAll(corner, ReverseSymbol(centre, 18), kWhite);
  } else {
    PaintLabel(corner, fonts, Label(face.value), centre, IsNumber(face.value) ? 44 : 34, kWhite, 3);
  }
  return corner;
}

}  // namespace

Picture CardPainter::PaintFace(const CardFace& face) {
  Picture card(kCardPictureWidth, kCardPictureHeight);
  const Rgba body = ColourOf(face.color);
  PaintBody(card, body);
  if (face.IsWild()) {
    // A chosen colour shows as the body around the same diamond.
    PaintFourColours(card, kMiddle, kW * 0.34f, kH * 0.3f, 14);
    if (face.value == "draw4") PaintLabel(card, fonts_, "+4", kMiddle, 80, kWhite, 6);
  } else {
    const Shape diamond = shapes::Diamond(kMiddle, kW * 0.36f, kH * 0.32f, 18);
    Fill(card, Grow(diamond, 3), Lighter(body, 0.35f));
    Fill(card, diamond, kWhite);
    PaintCentre(card, fonts_, face, body);
  }
  const Picture corner = CornerIndex(fonts_, face);
  card.Draw(corner, 10, 12);
  card.Draw(TurnHalf(corner), kCardPictureWidth - 10 - corner.width,
            kCardPictureHeight - 12 - corner.height);
  return card;
}

Picture CardPainter::PaintBack() {
  Picture card(kCardPictureWidth, kCardPictureHeight);
  const Rgba navy{34, 38, 62, 255};
  const Shape body = PaintBody(card, navy);
  // A lattice of faint diamonds, then the name across a bright diamond.
  for (int row = -1; row <= 8; ++row) {
    for (int col = -1; col <= 5; ++col) {
      const Point at{col * 52.0f + (row % 2 == 0 ? 0 : 26), row * 44.0f + 14};
      Fill(card, shapes::Intersect(body, shapes::Diamond(at, 14, 18, 3)), Rgba{255, 255, 255, 22});
    }
  }
  const Shape diamond = shapes::Diamond(kMiddle, kW * 0.4f, kH * 0.3f, 18);
  Fill(card, Grow(diamond, 5), kRim);
  Fill(card, diamond, Rgba{238, 96, 52, 255});
  PaintLabel(card, fonts_, "VESK", kMiddle, 54, kWhite, 4);
  return card;
}

}  // namespace vesk::render
