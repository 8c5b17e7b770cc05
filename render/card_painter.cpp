/*
 * Builds each card picture in layers, later fills covering earlier ones: rim and body, then the
 * diamond, then the middle, and on a face the two corners last. CentreLabel and CornerLabel decide
 * which text a face carries, and both the painting and LabelsOf ask them, so ink prepared ahead
 * from LabelsOf matches what the painting looks up. Ink comes through LabelInks, which keeps the
 * painter itself away from the fonts.
 */
#include "render/card_painter.h"

#include <optional>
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

// "black" has no test of its own: it and any unknown name end at the last line.
Rgba ColourOf(const std::string& name) {
  if (name == "red") return kRed;
  if (name == "yellow") return kYellow;
  if (name == "green") return kGreen;
  if (name == "blue") return kBlue;
  return kBlack;
}

// Moves each channel the given share of the way to white and keeps alpha: at 0.35, 52 becomes 52 +
// 203 * 0.35, cut to 123.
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
  // Starts 13 pixels inside the rim, which leaves the cream band showing all round.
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
  // The white goes down first and 5 pixels larger, so it stays visible as a border around the four
  // quarters.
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
    // The box gives the straight cuts through the centre, the diamond the rounded outer edge. The
    // order is red top left, then clockwise yellow, green and blue.
    Fill(card, shapes::Intersect(diamond, quarter), quarters[i]);
  }
}

bool IsNumber(const std::string& value) {
  return value.size() == 1 && value[0] >= '0' && value[0] <= '9';
}

// Callers sort out "skip", "reverse" and "wild" first; here they would come back as words to be
// written.
std::string Label(const std::string& value) {
  if (value == "draw2") return "+2";
  if (value == "draw4") return "+4";
  return value;
}

// What the middle of a face says: a number, "+2" or "+4"; none for a symbol
// or a wild card's four colours.
std::optional<CardLabel> CentreLabel(const CardFace& face) {
  // Has to come before the IsWild test, which also holds for "draw4" and would leave it without
  // its "+4".
  if (face.value == "draw4") return CardLabel{"+4", 80, 6};
  if (face.IsWild() || face.value == "skip" || face.value == "reverse") return std::nullopt;
  // One digit has room for a larger size than two signs: "7" is written at 150, "+2" at 84.
  return CardLabel{Label(face.value), IsNumber(face.value) ? 150 : 84, 5};
}

// What the corners say; none where they show a symbol or four colours.
std::optional<CardLabel> CornerLabel(const CardFace& face) {
  // Tests "wild" rather than IsWild, so that "draw4" still gets its small "+4".
  if (face.value == "wild" || face.value == "skip" || face.value == "reverse") return std::nullopt;
  return CardLabel{Label(face.value), IsNumber(face.value) ? 44 : 34, 3};
}

const CardLabel kBackLabel{"VESK", 54, 4};

// A label over its dark outline, centred on a point; 6 and 9 get a bar beneath.
void PaintLabel(Picture& card, LabelInks& inks, const CardLabel& label, Point centre, Rgba colour) {
  // Ink is looked up by text, size and outline together, so a label differing in any of them from
  // the prepared one finds no ink there.
  const LabelInk& ink = inks.Ink(label);
  if (ink.glyphs.Empty()) return;
  if (label.text == "6" || label.text == "9") {
    // Measured from the lower edge of the ink: at size 150 the bar's line runs 12 pixels below it.
    const float barY = centre.y + ink.glyphs.height * 0.5f + label.size * 0.08f;
    const float half = ink.glyphs.width * 0.36f, thick = label.size * 0.045f;
    const Shape bar = shapes::Segment({centre.x - half, barY}, {centre.x + half, barY}, thick);
    Fill(card, Grow(bar, static_cast<float>(label.outline)), kInk);
    Fill(card, bar, colour);
  }
  StampInk(card, ink.outline, centre, kInk);
  StampInk(card, ink.glyphs, centre, colour);
}

// The big middle of a coloured card: number, "+2", skip or reverse.
void PaintCentre(Picture& card, LabelInks& inks, const CardFace& face, Rgba colour) {
  const float s = kW * 0.25f;
  if (face.value == "skip" || face.value == "reverse") {
    const bool skip = face.value == "skip";
    // Every part is laid down in dark before any in colour, so the edge of one part can't cover
    // the colour of another.
    FillAll(card, skip ? SkipSymbol(kMiddle, s, 5) : ReverseSymbol(kMiddle, s, 5), kInk);
    FillAll(card, skip ? SkipSymbol(kMiddle, s) : ReverseSymbol(kMiddle, s), colour);
    return;
  }
  if (const auto label = CentreLabel(face)) PaintLabel(card, inks, *label, kMiddle, colour);
}

// The small value in the top-left corner; the bottom-right one is the same
// turned half round.
Picture CornerIndex(LabelInks& inks, const CardFace& face) {
  // Painted once in its own small coordinates, so that PaintFace can draw it both upright and
  // turned.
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
  } else if (const auto label = CornerLabel(face)) {
    PaintLabel(corner, inks, *label, centre, kWhite);
  }
  return corner;
}

}  // namespace

// Makes the ink on the first request and keeps it. The returned reference stays good while other
// labels are added, because a std::map doesn't move its entries.
const LabelInk& FontLabelInks::Ink(const CardLabel& label) {
  auto [it, added] = inks_.try_emplace(label);
  if (added) {
    TTF_Font* font = fonts_.Get(label.size, FontStyle::Bold);
    it->second.glyphs = TextInk(font, label.text);
    it->second.outline = TextInk(font, label.text, label.outline);
  }
  return it->second;
}

// A "7" gives two labels, at sizes 150 and 44; "wild", "skip" and "reverse" give none. Text
// painted on a face but left out here would get no ink from PreparedLabelInks.
std::vector<CardLabel> CardPainter::LabelsOf(const CardFace& face) {
  std::vector<CardLabel> labels;
  if (auto centre = CentreLabel(face)) labels.push_back(std::move(*centre));
  if (auto corner = CornerLabel(face)) labels.push_back(std::move(*corner));
  return labels;
}

std::vector<CardLabel> CardPainter::LabelsOfBack() {
  return {kBackLabel};
}

Picture CardPainter::PaintFace(const CardFace& face) {
  Picture card(kCardPictureWidth, kCardPictureHeight);
  const Rgba body = ColourOf(face.color);
  PaintBody(card, body);
  if (face.IsWild()) {
    // A chosen colour shows as the body around the same diamond.
    PaintFourColours(card, kMiddle, kW * 0.34f, kH * 0.3f, 14);
    // Of the wild values only "draw4" has a label here; "wild" leaves the diamond bare.
    if (const auto label = CentreLabel(face)) PaintLabel(card, inks_, *label, kMiddle, kWhite);
  } else {
    const Shape diamond = shapes::Diamond(kMiddle, kW * 0.36f, kH * 0.32f, 18);
    Fill(card, Grow(diamond, 3), Lighter(body, 0.35f));
    Fill(card, diamond, kWhite);
    PaintCentre(card, inks_, face, body);
  }
  const Picture corner = CornerIndex(inks_, face);
  // The margins match on both sides: the 64 by 72 corner sits at (10, 12), its turned copy at
  // (166, 276), ending 10 and 12 pixels short of the card's edges.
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
      // Odd rows move by half the 52-pixel step; -1 % 2 is -1, not 0, so row -1 moves too.
      const Point at{col * 52.0f + (row % 2 == 0 ? 0 : 26), row * 44.0f + 14};
      // The grid runs past the card, so each diamond is clipped to the body: the one at (0, 14)
      // would otherwise paint over the rim.
      Fill(card, shapes::Intersect(body, shapes::Diamond(at, 14, 18, 3)), Rgba{255, 255, 255, 22});
    }
  }
  const Shape diamond = shapes::Diamond(kMiddle, kW * 0.4f, kH * 0.3f, 18);
  Fill(card, Grow(diamond, 5), kRim);
  Fill(card, diamond, Rgba{238, 96, 52, 255});
  PaintLabel(card, inks_, kBackLabel, kMiddle, kWhite);
  return card;
}

}  // namespace vesk::render
