/*
 * Translates card resource paths into colour and value pairs, and lists the faces such paths can
 * name. Parsing strips the shared prefix, splits the rest at its first space and matches both
 * words; the listing walks the same colour and value tables. The wild values are spelled out
 * separately in each, so a new one has to be added in both places.
 */
#include "render/card_face.h"

#include <array>
#include <utility>

namespace vesk::render {
namespace {

constexpr std::array<std::string_view, 4> kColours = {"blue", "green", "red", "yellow"};
constexpr std::array<std::string_view, 13> kColouredValues = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "draw2", "reverse", "skip"};

bool IsColour(std::string_view text) {
  for (std::string_view c : kColours) {
    if (c == text) return true;
  }
  return false;
}

}  // namespace

std::optional<CardFace> ParseCardPath(std::string_view path) {
  if (!path.starts_with(kCardPathPrefix)) return std::nullopt;
  const std::string_view rest = path.substr(kCardPathPrefix.size());
  // The card back's path leaves "back", which has no space, so it names no face.
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view first = rest.substr(0, space);
  const std::string_view second = rest.substr(space + 1);

  if (IsColour(first)) {
    for (std::string_view v : kColouredValues) {
      if (v == second) return CardFace{std::string(first), std::string(v)};
    }
    return std::nullopt;
  }
  if (first != "wild") return std::nullopt;
  // "draw4" and "color" name the black cards; a colour name right after them
  // names the face the card turns into once that colour is chosen.
  for (auto [stem, value] : {std::pair<std::string_view, std::string_view>{"draw4", "draw4"},
                             std::pair<std::string_view, std::string_view>{"color", "wild"}}) {
    // "colorred" leaves "red" and gives red with "wild"; a bare "draw4" leaves nothing and gives
    // black with "draw4".
    if (!second.starts_with(stem)) continue;
    const std::string_view chosen = second.substr(stem.size());
    if (chosen.empty()) return CardFace{"black", std::string(value)};
    if (IsColour(chosen)) return CardFace{std::string(chosen), std::string(value)};
  }
  return std::nullopt;
}

// Gives 4 * 13 coloured faces and 2 * 5 wild ones, 62 in all, none twice.
std::vector<CardFace> AllCardFaces() {
  std::vector<CardFace> faces;
  for (std::string_view colour : kColours) {
    for (std::string_view value : kColouredValues)
      faces.push_back({std::string(colour), std::string(value)});
  }
  for (const char* value : {"draw4", "wild"}) {
    faces.push_back({"black", value});
    for (std::string_view colour : kColours) faces.push_back({std::string(colour), value});
  }
  return faces;
}

}  // namespace vesk::render
