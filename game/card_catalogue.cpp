/*
 * Builds the catalogue in which a card's position is its id, and the points per card value. Ids
 * 0..99 are four colour blocks, 100..107 the black cards and 108..115 their coloured faces; FaceId
 * computes ids in that last range instead of searching. The order of the colour arrays and loops
 * therefore fixes what each id means, and the log stores those ids.
 */
#include "game/card_catalogue.h"

#include <array>

namespace vesk {

namespace {

constexpr std::string_view kPathPrefix = "Cards/Vesk/nou cards_";

// Values by offset inside a colour block of 25: one "0", then two of each.
constexpr std::array<std::string_view, 13> kBlockValues = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "draw2", "reverse", "skip"};

// Offset 0 gives index 0, offsets 1 and 2 give "1", and 23 and 24 give index 12, "skip". Valid for
// 0..24.
std::string_view BlockValue(int offset) { return kBlockValues[(offset + 1) / 2]; }

// The faces run red, yellow, green, blue; a face's path is its black card's
// path with the colour name appended, which the colour choice relies on.
constexpr std::array<std::string_view, 4> kFaceColors = {"red", "yellow", "green", "blue"};
constexpr std::int32_t kDraw4Faces = kDeckSize;
// Draw4 faces take 108..111 and wild faces 112..115; the face loop in BuildCardCatalogue must add
// them in this order.
constexpr std::int32_t kWildFaces = kDeckSize + 4;

}  // namespace

std::vector<CardModel> BuildCardCatalogue() {
  std::vector<CardModel> cards;
  cards.reserve(kCatalogueSize);
  // Gives blue 0..24, green 25..49, red 50..74 and yellow 75..99. This order differs from
  // kFaceColors, so one can't replace the other.
  constexpr std::array<std::string_view, 4> kBlockColors = {"blue", "green", "red", "yellow"};
  for (std::string_view color : kBlockColors) {
    for (int offset = 0; offset < 25; ++offset) {
      std::string value(BlockValue(offset));
      std::string path = std::string(kPathPrefix) + std::string(color) + " " + value;
      // The size before the insertion is the new card's index, which keeps Id and position equal.
      cards.emplace_back(static_cast<std::int32_t>(cards.size()), std::string(color), value, path);
    }
  }
  const std::string draw4Path = std::string(kPathPrefix) + "wild draw4";
  const std::string wildPath = std::string(kPathPrefix) + "wild color";
  for (int i = 0; i < 4; ++i) cards.emplace_back(100 + i, "black", "draw4", draw4Path);
  for (int i = 0; i < 4; ++i) cards.emplace_back(104 + i, "black", "wild", wildPath);
  for (const auto& [value, base] : {std::pair{"draw4", draw4Path}, std::pair{"wild", wildPath}}) {
    for (std::string_view color : kFaceColors) {
      cards.emplace_back(static_cast<std::int32_t>(cards.size()), std::string(color), value,
                         base + std::string(color));
    }
  }
  return cards;
}

// Built on the first call and alive until the program ends, so a GameTable can keep a pointer to
// it. Comparing tables compares that pointer too, so equal tables must share one catalogue.
const std::vector<CardModel>& CardCatalogue() {
  static const std::vector<CardModel> cards = BuildCardCatalogue();
  return cards;
}

bool IsNumberValue(std::string_view value) {
  return value.size() == 1 && value[0] >= '0' && value[0] <= '9';
}

bool IsBlackValue(std::string_view value) {
  return value == "draw4" || value == "wild";
}

std::optional<std::int32_t> FaceId(std::string_view value, std::string_view color) {
  // -1 marks a value without coloured faces. "wild" in "green" gives 112 + 2 = 114.
  const std::int32_t first = value == "draw4" ? kDraw4Faces : value == "wild" ? kWildFaces : -1;
  if (first < 0) return std::nullopt;
  for (std::size_t i = 0; i < kFaceColors.size(); ++i) {
    if (kFaceColors[i] == color) return first + static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

void PointTable::Add(std::string value, std::int32_t points) {
  entries_.emplace_back(std::move(value), points);
}

// Searches in insertion order, so the first entry wins if a value was added twice.
std::optional<std::int32_t> PointTable::Find(std::string_view value) const {
  for (const auto& [name, points] : entries_) {
    if (name == value) return points;
  }
  return std::nullopt;
}

PointTable BuildPointTable() {
  PointTable table;
  for (int digit = 0; digit <= 9; ++digit) table.Add(std::to_string(digit), digit);
  for (const char* value : {"draw2", "reverse", "skip"}) table.Add(value, 20);
  for (const char* value : {"draw4", "wild"}) table.Add(value, 40);
  return table;
}

}  // namespace vesk
