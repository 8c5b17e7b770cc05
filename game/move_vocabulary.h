#pragma once

#include <optional>
#include <string_view>

namespace vesk {

// The moves a game's log may hold. Every device reads the log the same way,
// so a name outside this list is skipped (with a log line) by all of them
// instead of blocking the replay queue for ever.
enum class MoveAction {
  START_GAME,
  PLAY_CARD,
  DRAW1,
  SKIPPED_TURN,
  DRAW_CARDS_AND_SKIP_TURN,
  DRAW2_AND_SKIP_TURN,
  DRAW4_AND_SKIP_TURN,
};

// The name a move carries in the log ("StartGame", "PlayCard", ...).
std::string_view MoveActionName(MoveAction action);

// The move a logged name stands for; nullopt outside the vocabulary.
std::optional<MoveAction> ParseMoveAction(std::string_view name);

// Infos of a "PlayCard": "4" for a wild-draw-four's face, "" for every other card.
std::string_view PlayCardInfos(std::string_view cardValue);

}  // namespace vesk
