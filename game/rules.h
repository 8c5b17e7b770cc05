#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/game_action.h"
#include "game/game_table.h"

namespace vesk {

// What a player may do once the turn reaches them.
enum class TurnStart {
  ANSWER_STACK,        // a draw is stacked and they hold its value: answer it, or take the stack
  TAKE_STACK,          // nothing to answer the stacked draw with: take it at once
  SKIPPED,             // a skip is on the table: pass
  PLAY,                // a normal turn with something playable
  DRAW_AUTOMATICALLY,  // a normal turn with nothing playable: draw
};

// Whether a move may be made, and if not, why.
struct Verdict {
  bool legal = true;
  std::string reason;
  explicit operator bool() const { return legal; }
};

// The value of the stacked draw the player whose turn it is must answer or
// take ("draw2" or "draw4"); empty when no draw is on the table or its
// stack was taken already.
std::string_view LiveStackValue(const GameTable& table);

// Whether seat `seat` may make `move` now, by the rules a player is held to:
// only on their own turn, one card they hold, matching the active card's
// colour or value (black cards always, outside a stacked draw), only the
// stacked value while a draw is stacked, nothing but a pass while a skip is
// on the table, a draw only when nothing is stacked and at most twice a turn
// (the automatic draw, then the deck), a pass only when skipped or after a
// draw, taking the stack only when something is. Nobody takes a fixed two or
// four cards ("Draw2AndSkipTurn", "Draw4AndSkipTurn"): a stack is taken
// whole. A black card may be named by its own id (its colour is still to be
// chosen) or by the face of its colour, as the log records it.
Verdict Legal(const GameTable& table, int seat, const GameAction& move);

// Legal, for a move as a player's client writes it into the log: a black
// card only as the face of its chosen colour, with the Infos PlayCardInfos
// gives; every move but a card's with CardId -1 and no Infos. The referee of
// a room holds every written move to it.
Verdict LegalInLog(const GameTable& table, int seat, const GameAction& move);

// Legal("PlayCard" cardId) for the card of seat `seat`'s hand.
bool CanBePlayed(const GameTable& table, int seat, std::int32_t cardId);
// True when some card of the seat's hand may be played now.
bool HasPlayableCard(const GameTable& table, int seat);
// True when the seat holds a card of `value`; false for no seat.
bool UserHasCardsWithValue(const GameTable& table, int seat, std::string_view value);

// What the turn that has just reached seat `seat` is.
TurnStart StartOfTurn(const GameTable& table, int seat);

}  // namespace vesk
