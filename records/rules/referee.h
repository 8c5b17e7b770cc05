#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "game/game_action.h"
#include "game/game_table.h"
#include "records/rules/record_shapes.h"

namespace vesk {

// The referee's view of one room's game: the table every device reaches by
// replaying the room's log, and what the end of the game has recorded.
struct RefereedGame {
  GameTable table;
  // Moves of the log applied, 0.. without a gap: the next move's Id.
  std::int32_t moves = 0;
  // Children of the stored log when the table was last brought up to date:
  // a log changed behind the referee's back (a restart, a log it never
  // saw) has another count, and the table is built again.
  std::size_t storedMoves = 0;
  // The winner's client records the result, adds the prize and counts the
  // game once each.
  bool resultRecorded = false;
  bool prizePaid = false;
  bool gameCounted = false;
};

// Checks every move written into a room's log with the rules library, on
// the same table every device holds, kept in memory per live room: a move
// costs the same at move 300 as at move 1.
class Referee {
 public:
  // The game of the room stored under code, up to date with its log.
  RefereedGame& GameOf(const std::string& code, const StoredJson& room);
  // Why `uid` may not write `move` as the next move of the game, or empty.
  std::string CheckMove(const RefereedGame& game, const StoredJson& room, std::string_view uid,
                        const GameAction& move) const;
  // A move CheckMove let through has been stored. ownerAgoraId: the owner's
  // video uid, whose seat plays first after a start.
  void Apply(RefereedGame& game, const GameAction& move, std::string_view ownerAgoraId) const;
  // The log is gone with its room or the reset: so is the table.
  void Drop(std::string_view code);

  // The seat of the account's player entry in the game, or kNoSeat.
  static int SeatOf(const RefereedGame& game, const StoredJson& room, std::string_view uid);
  // The game is over and the account's seat won it.
  static bool WonBy(const RefereedGame& game, const StoredJson& room, std::string_view uid);
  // The points left in every hand: what the winner's count adds up.
  static std::int32_t Prize(const RefereedGame& game);
  // The "AgoraID" of the owner's player entry; empty when there is none.
  static std::string_view OwnerAgoraId(const StoredJson& room);

  std::size_t LiveGames() const { return games_.size(); }

 private:
  std::string CheckStart(const RefereedGame& game, const StoredJson& room, std::string_view uid,
                         const GameAction& move) const;

  std::map<std::string, RefereedGame, std::less<>> games_;
};

}  // namespace vesk
