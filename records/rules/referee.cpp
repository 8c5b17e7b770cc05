/*
 * Keeps one game table per room code in memory and judges the next move of the room's log against
 * it. GameOf hands out the table, replaying the stored log when its number of entries differs from
 * the one remembered. CheckMove then judges a move without touching the table, and Apply takes the
 * move in once it is stored. Seats, the winner and the prize are read from the same table.
 */
#include "records/rules/referee.h"

#include <algorithm>
#include <charconv>

#include "game/apply_move.h"
#include "game/card_catalogue.h"
#include "game/move_vocabulary.h"
#include "game/rules.h"
#include "game/scoring.h"
#include "game/start_game.h"

namespace vesk {

namespace {

const PointTable& Points() {
  static const PointTable points = BuildPointTable();
  return points;
}

// The whole text has to be a decimal number of 32 bits: "42" gives 42, while "none", "42x" and
// "4294967296" give nothing.
std::optional<std::uint32_t> UidOf(std::string_view agoraId) {
  std::uint32_t uid = 0;
  const auto [end, error] = std::from_chars(agoraId.data(), agoraId.data() + agoraId.size(), uid);
  if (error != std::errc() || end != agoraId.data() + agoraId.size()) return std::nullopt;
  return uid;
}

const StoredJson* PlayerOf(const StoredJson& room, std::string_view uid) {
  return ChildOf(ChildOf(&room, "Players"), uid);
}

bool IsActivePlayerWithUid(const StoredJson& room, std::uint32_t uid) {
  const StoredJson* players = ChildOf(&room, "Players");
  if (players == nullptr || !players->is_object()) return false;
  // Compared as text, so an entry matches only in plain decimal: "7" is seat 7, "07" is not.
  const std::string text = std::to_string(uid);
  for (const auto& [id, player] : players->items()) {
    const StoredJson* active = ChildOf(&player, "Active");
    if (TextAt(&player, "AgoraID") == text && active != nullptr && active->is_boolean() &&
        active->get<bool>()) {
      return true;
    }
  }
  return false;
}

}  // namespace

RefereedGame& Referee::GameOf(const std::string& code, const StoredJson& room) {
  const StoredJson* log = ChildOf(&room, "GameMoves");
  const std::size_t stored = log != nullptr && log->is_object() ? log->size() : 0;
  // A map entry stays in place while other rooms come and go, so the reference handed out holds
  // until Drop erases this code.
  const auto [at, fresh] = games_.try_emplace(code);
  RefereedGame& game = at->second;
  if (!fresh && game.storedMoves == stored) return game;
  // Met without a table, or the log changed behind the referee's back: the
  // log is replayed once as every device replays it, skipping what they skip.
  game = RefereedGame();
  const std::string_view owner = OwnerAgoraId(room);
  for (const StoredJson* entry = ChildOf(log, "0"); entry != nullptr;
       entry = ChildOf(log, std::to_string(game.moves))) {
    std::string problem;
    if (const std::optional<GameAction> move = MoveOf(*entry, problem)) {
      ApplyMove(game.table, *move, owner);
    }
    // An entry that does not read still takes its place, or the loop would ask for the same key
    // forever.
    ++game.moves;
  }
  game.storedMoves = stored;
  return game;
}

std::string Referee::CheckMove(const RefereedGame& game, const StoredJson& room,
                               std::string_view uid, const GameAction& move) const {
  if (move.Id < game.moves) return "a move Id is written once";
  if (move.Id > game.moves) {
    return "moves are written in order: the next is move " + std::to_string(game.moves);
  }
  // A start is sorted out first, as the checks below need a game in play and a seat in it.
  if (ParseMoveAction(move.Action) == MoveAction::START_GAME) {
    return CheckStart(game, room, uid, move);
  }
  if (!game.table.InPlay()) return "no game is being played";
  const int seat = SeatOf(game, room, uid);
  if (seat == kNoSeat) return "the writer has no seat in this game";
  if (const Verdict verdict = LegalInLog(game.table, seat, move); !verdict) {
    return "not a legal move: " + verdict.reason;
  }
  return {};
}

std::string Referee::CheckStart(const RefereedGame& game, const StoredJson& room,
                                std::string_view uid, const GameAction& move) const {
  if (game.moves != 0) return "a game starts as the first move of an empty log";
  if (TextAt(&room, "RoomOwner") != uid) return "only the room's owner starts a game";
  if (move.CardId != 0) return "a start carries CardId 0";
  std::string error;
  const std::optional<StartGameInfos> infos = ParseStartGameInfos(move.Infos, error);
  if (!infos) return "the start does not read: " + error;
  // Parsing alone would let through other spellings of the same start; the text has to equal what
  // its parse builds again.
  if (BuildStartGameInfos(*infos) != move.Infos) {
    return "the start is not written the way the app writes it";
  }
  for (const std::uint32_t seat : infos->seats) {
    if (!IsActivePlayerWithUid(room, seat)) {
      return "seat " + std::to_string(seat) + " is no active player of the room";
    }
  }
  const std::optional<std::uint32_t> own = UidOf(TextAt(PlayerOf(room, uid), "AgoraID"));
  if (!own || std::find(infos->seats.begin(), infos->seats.end(), *own) == infos->seats.end()) {
    return "the owner has no seat";
  }
  return {};
}

void Referee::Apply(RefereedGame& game, const GameAction& move,
                    std::string_view ownerAgoraId) const {
  if (ParseMoveAction(move.Action) == MoveAction::START_GAME) {
    game.resultRecorded = game.prizePaid = game.gameCounted = false;
  }
  ApplyMove(game.table, move, ownerAgoraId);
  // Both counters follow the log: with eight moves stored both are 8, and the next GameOf sees no
  // change. Otherwise it would replay the log and lose the three end-of-game flags.
  ++game.moves;
  ++game.storedMoves;
}

void Referee::Drop(std::string_view code) {
  if (const auto found = games_.find(code); found != games_.end()) games_.erase(found);
}

int Referee::SeatOf(const RefereedGame& game, const StoredJson& room, std::string_view uid) {
  const StoredJson* player = PlayerOf(room, uid);
  const std::optional<std::uint32_t> seat = UidOf(TextAt(player, "AgoraID"));
  return player != nullptr && seat ? game.table.SeatOf(*seat) : kNoSeat;
}

bool Referee::WonBy(const RefereedGame& game, const StoredJson& room, std::string_view uid) {
  const int winner = game.table.playerThatHasWonGameIndex;
  // The test for a winner is needed: without one, an account that has no seat would compare
  // kNoSeat with kNoSeat and pass as the winner.
  return winner != kNoSeat && SeatOf(game, room, uid) == winner;
}

// The view points into the room's own JSON, so a caller that keeps it past a change of the tree
// has to copy it.
std::string_view Referee::OwnerAgoraId(const StoredJson& room) {
  return TextAt(PlayerOf(room, TextAt(&room, "RoomOwner")), "AgoraID");
}

std::int32_t Referee::Prize(const RefereedGame& game) {
  std::int32_t prize = 0;
  for (const GamePlayer& seat : game.table.usersOrder) {
    prize += CalculateLocalPlayerHandScore(seat, game.table.Cards(), Points());
  }
  return prize;
}

}  // namespace vesk
