/*
 * Translates between MoveAction values and their log names through one shared table, so reading
 * and writing can't drift apart.
 */
#include "game/move_vocabulary.h"

#include <array>
#include <utility>

namespace vesk {

namespace {

// The size must match the rows: a missing row would be filled with START_GAME and an empty name,
// which ParseMoveAction would then accept.
constexpr std::array<std::pair<MoveAction, std::string_view>, 7> kNames = {{
    {MoveAction::START_GAME, "StartGame"},
    {MoveAction::PLAY_CARD, "PlayCard"},
    {MoveAction::DRAW1, "Draw1"},
    {MoveAction::SKIPPED_TURN, "SkippedTurn"},
    {MoveAction::DRAW_CARDS_AND_SKIP_TURN, "DrawCardsAndSkipTurn"},
    {MoveAction::DRAW2_AND_SKIP_TURN, "Draw2AndSkipTurn"},
    {MoveAction::DRAW4_AND_SKIP_TURN, "Draw4AndSkipTurn"},
}};

}  // namespace

std::string_view MoveActionName(MoveAction action) {
  for (const auto& [known, name] : kNames) {
    if (known == action) return name;
  }
  return {};
}

// Compares exactly, case included: "playcard" is not found.
std::optional<MoveAction> ParseMoveAction(std::string_view name) {
  for (const auto& [action, known] : kNames) {
    if (known == name) return action;
  }
  return std::nullopt;
}

std::string_view PlayCardInfos(std::string_view cardValue) {
  return cardValue == "draw4" ? "4" : "";
}

}  // namespace vesk
