#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::render {

// What a card picture shows, read from its resource path alone:
// "Cards/Vesk/nou cards_blue 7", "Cards/Vesk/nou cards_wild draw4",
// "Cards/Vesk/nou cards_wild colorred" (a wild card after its colour was chosen).
struct CardFace {
  // "blue", "green", "red", "yellow", or "black" for a wild card not yet coloured.
  std::string color;
  // "0".."9", "draw2", "reverse", "skip", "draw4" or "wild".
  std::string value;

  bool IsWild() const { return value == "draw4" || value == "wild"; }
  friend bool operator==(const CardFace&, const CardFace&) = default;
};

inline constexpr std::string_view kCardPathPrefix = "Cards/Vesk/nou cards_";
// The back of every card (what an opponent's drawn card shows).
inline constexpr std::string_view kCardBackPath = "Cards/Vesk/nou cards_back";

// The face a card path names; none for anything else.
std::optional<CardFace> ParseCardPath(std::string_view path);

// Every face a card path can name: the coloured cards, the two black cards
// and their coloured faces.
std::vector<CardFace> AllCardFaces();

}  // namespace vesk::render
