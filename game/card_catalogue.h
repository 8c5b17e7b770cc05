#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/card_model.h"

namespace vesk {

// Ids 0..107 are the physical deck; 108..115 are the coloured faces a wild or
// wild-draw-four turns into once its colour is chosen.
inline constexpr std::int32_t kDeckSize = 108;
inline constexpr std::int32_t kCatalogueSize = 116;
inline constexpr float kMaxStackRotation = 15.0f;

// The 116 cards in id order: element n has Id n.
std::vector<CardModel> BuildCardCatalogue();
// One catalogue built once and never changed, for whoever needs no copy.
const std::vector<CardModel>& CardCatalogue();

// Points per card value, kept in the order the values were added.
class PointTable {
 public:
  void Add(std::string value, std::int32_t points);
  // The points of a value; nullopt for a value the table does not know.
  std::optional<std::int32_t> Find(std::string_view value) const;
  const std::vector<std::pair<std::string, std::int32_t>>& Entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::int32_t>> entries_;
};

// "0".."9" by face value, the action cards 20, the black cards 40.
PointTable BuildPointTable();

// "0".."9": the number cards, the only ones that may open a game's table.
bool IsNumberValue(std::string_view value);
// "draw4" and "wild": the values of the black cards and of their coloured faces.
bool IsBlackValue(std::string_view value);
// The coloured face of a black card's value in a chosen colour ("draw4",
// "red" -> 108); nullopt for any other value or colour name.
std::optional<std::int32_t> FaceId(std::string_view value, std::string_view color);

// True when a catalogue id names a card (0..115).
inline bool IsCatalogueId(std::int64_t id) { return id >= 0 && id < kCatalogueSize; }

}  // namespace vesk
