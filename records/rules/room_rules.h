#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "game/game_action.h"
#include "records/rules/code_guess_throttle.h"
#include "records/rules/referee.h"
#include "records/rules/room_write_rules.h"
#include "services/backend/rule_set.h"

namespace vesk {

struct RoomRulesSettings {
  // Every move is checked by a referee that replays the room's log with the
  // rules library. Off: a player writes any move of the right shape under an
  // Id not yet taken, and the end of a game is checked by the room's state
  // alone, as nothing then knows the winner.
  bool referee = true;
  // Reads of rooms that do not exist an account may make within a minute
  // before it is held back for a minute; 0: no limit.
  int missedRoomReadsPerMinute = 10;
  // The same for every account from one address (a server's client), so
  // that new accounts do not buy new guesses; 0: no limit.
  int missedRoomReadsPerMinutePerAddress = 30;
};

// The failure text of an account held back from guessing room codes.
inline constexpr std::string_view kTooManyRoomAttempts =
    "Permission denied: Too many attempts to find a room. Wait a minute and try again.";

// The database rules of this app, for the service that serves it. Only a
// signed-in account reads or writes. An account reads and writes its own
// profile alone, and reads the share text. Inside a room, the records'
// writes follow the table in room_write_rules.cpp: who writes which field,
// in which state of the room, with which shape and value; the moves go
// through a referee. A room's players read and subscribe to it; anyone else
// reads it whole, without its move log (what deciding to join needs), and
// only a few rooms that do not exist a minute.
class RoomRules final : public services::backend::RuleSet {
 public:
  using Access = services::backend::Access;
  using JsonTree = services::backend::JsonTree;
  using ReadVerdict = services::backend::ReadVerdict;

  explicit RoomRules(RoomRulesSettings settings = {});

  ReadVerdict CheckRead(const JsonTree& tree, const Access& access) override;
  std::optional<std::string> CheckSubscribe(const JsonTree& tree, const Access& access) override;
  std::optional<std::string> CheckWrite(const JsonTree& tree, const Access& access,
                                        const StoredJson& stored) override;
  void Written(const JsonTree& tree, const Access& access) override;

  // Rooms whose game the referee holds a table of.
  std::size_t LiveGames() const { return referee_.LiveGames(); }

 private:
  // What the write of a room let through last changes once it is stored.
  struct Pending {
    WriteEffect effect = WriteEffect::NONE;
    std::optional<GameAction> move;
    // The owner's video uid when the move was checked: a start seats it first.
    std::string ownerAgoraId;
    RefereedGame* game = nullptr;
  };

  RoomRulesSettings settings_;
  Referee referee_;
  CodeGuessThrottle throttle_;
  CodeGuessThrottle addressThrottle_;
  // By room code: writes of other rooms may be checked before it is stored.
  std::map<std::string, Pending, std::less<>> pending_;
};

}  // namespace vesk
