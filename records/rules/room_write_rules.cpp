#include "records/rules/room_write_rules.h"

#include <charconv>
#include <cstdint>

#include "game/start_game.h"

namespace vesk {

namespace {

enum class Op { WRITE, REMOVE };

// What the writing account is to the room.
enum class Who {
  ANYONE,           // any signed-in account
  OUTSIDER,         // an account that is not one of the room's players
  PLAYER,           // one of the room's players
  OWNER,            // the room's owner, while it is one of its players
  LEFT_OWNER,       // the room's owner once it has left
  WINNER,           // a player whose seat won the game on the referee's table
  OWNER_OR_WINNER,  // either
};

// The room's states a row holds in.
enum State : unsigned {
  NO_ROOM = 1,
  WAITING = 2,
  PLAYING = 4,
  ENDING = 8,
  CLOSED = 16,
  IN_GAME = PLAYING | ENDING,
  ANY_STATE = WAITING | PLAYING | ENDING | CLOSED,
};

// The shape and the value a row takes, beyond who and when: why the write
// is not one the row stands for, or empty.
using Check = std::string (*)(RoomWrite& write);

struct Row {
  // Below gameRooms/{code}: "{me}" is the writer's account id, "{n}" a move's
  // place in the log.
  std::string_view path;
  Op op;
  // The one text the row writes; empty: the check decides.
  std::string_view value;
  Who who;
  unsigned states;
  Check check;  // null: nothing beyond who, when and the value
  std::string_view what;
};

std::string NewRoom(RoomWrite& write);
std::string NobodyIsLeft(RoomWrite& write);
std::string JoiningPlayer(RoomWrite& write);
std::string OwnEntry(RoomWrite& write);
std::string EveryoneActive(RoomWrite& write);
std::string NobodyActive(RoomWrite& write);
std::string JoinersScore(RoomWrite& write);
std::string PrizeAdded(RoomWrite& write);
std::string HeirIsAPlayer(RoomWrite& write);
std::string ResultAdded(RoomWrite& write);
std::string OneMoreGame(RoomWrite& write);
std::string RefereedMove(RoomWrite& write);
std::string SeenThisGame(RoomWrite& write);

// Every write the app makes inside a room, and nothing else. A write passes
// when one row holds for it. The app's own order is what the rows allow: a
// joiner writes its score and then its entry; the owner marks everybody
// active and then begins; every move goes through the referee; the owner's
// client ends the game; the winner's client records the result, adds its
// prize, counts the game and resets the room (players inactive, waiting,
// the log removed), as the owner's client resets a game that ended without
// a winner; a leaving owner removes its entry and then hands the room over;
// the last player out removes the room.
// clang-format off
constexpr Row kRows[] = {
  // path            op          value      who                   states               check           what
  {"",               Op::WRITE,  "",        Who::ANYONE,          NO_ROOM,             NewRoom,        "creating a room"},
  {"",               Op::REMOVE, "",        Who::ANYONE,          NO_ROOM | ANY_STATE, NobodyIsLeft,   "removing the room"},
  {"Players/{me}",   Op::WRITE,  "",        Who::OUTSIDER,        WAITING,             JoiningPlayer,  "joining"},
  {"Players/{me}",   Op::WRITE,  "",        Who::PLAYER,          ANY_STATE,           OwnEntry,       "the player's entry"},
  {"Players/{me}",   Op::REMOVE, "",        Who::PLAYER,          ANY_STATE,           nullptr,        "leaving"},
  {"Players",        Op::WRITE,  "",        Who::OWNER,           WAITING,             EveryoneActive, "the start's player map"},
  {"Players",        Op::WRITE,  "",        Who::OWNER_OR_WINNER, IN_GAME,             NobodyActive,   "the reset's player map"},
  {"Scores/{me}",    Op::WRITE,  "",        Who::OUTSIDER,        WAITING,             JoinersScore,   "the joiner's score"},
  {"Scores/{me}",    Op::WRITE,  "",        Who::WINNER,          IN_GAME,             PrizeAdded,     "the winner's prize"},
  {"RoomOwner",      Op::WRITE,  "",        Who::LEFT_OWNER,      ANY_STATE,           HeirIsAPlayer,  "handing the room over"},
  {"RoomState",      Op::WRITE,  "playing", Who::OWNER,           WAITING,             nullptr,        "beginning a game"},
  {"RoomState",      Op::WRITE,  "ending",  Who::OWNER,           PLAYING,             nullptr,        "ending a game"},
  {"RoomState",      Op::WRITE,  "waiting", Who::OWNER_OR_WINNER, IN_GAME,             nullptr,        "resetting the room"},
  {"RoomState",      Op::WRITE,  "closed",  Who::OWNER,           ANY_STATE,           nullptr,        "closing the room"},
  {"Games",          Op::WRITE,  "",        Who::WINNER,          IN_GAME,             ResultAdded,    "recording the game"},
  {"GamesPlayed",    Op::WRITE,  "",        Who::WINNER,          IN_GAME,             OneMoreGame,    "counting the game"},
  {"GameMoves/{n}",  Op::WRITE,  "",        Who::PLAYER,          PLAYING,             RefereedMove,   "a move"},
  {"GameMoves",      Op::REMOVE, "",        Who::PLAYER,          WAITING,             nullptr,        "the reset's removal of the log"},
  {"Continued/{me}", Op::WRITE,  "",        Who::PLAYER,          WAITING,             SeenThisGame,   "continuing after the leaderboard"},
};
// clang-format on

bool Matches(std::string_view pattern, const RoomWrite& write) {
  std::size_t at = 0;
  while (!pattern.empty()) {
    const std::size_t slash = pattern.find('/');
    const std::string_view segment = pattern.substr(0, slash);
    if (at == write.below.size()) return false;
    const std::string& key = write.below[at++];
    if (segment == "{me}") {
      if (key != write.uid) return false;
    } else if (segment == "{n}") {
      if (!MoveIndexOf(key)) return false;
    } else if (segment != key) {
      return false;
    }
    pattern = slash == std::string_view::npos ? std::string_view() : pattern.substr(slash + 1);
  }
  return at == write.below.size();
}

unsigned StateOf(const StoredJson* room) {
  if (room == nullptr) return NO_ROOM;
  const std::string_view state = TextAt(room, "RoomState");
  if (state == "waiting") return WAITING;
  if (state == "playing") return PLAYING;
  if (state == "ending") return ENDING;
  if (state == "closed") return CLOSED;
  return 0;
}

const StoredJson* PlayersOf(const StoredJson* room) {
  return ChildOf(room, "Players");
}

bool IsPlayer(const StoredJson* room, std::string_view uid) {
  return ChildOf(PlayersOf(room), uid) != nullptr;
}

std::size_t PlayerCount(const StoredJson* room) {
  const StoredJson* players = PlayersOf(room);
  return players != nullptr && players->is_object() ? players->size() : 0;
}

bool IsOwner(const RoomWrite& write) {
  return write.room != nullptr && TextAt(write.room, "RoomOwner") == write.uid;
}

bool IsWinner(RoomWrite& write) {
  if (!IsPlayer(write.room, write.uid)) return false;
  if (write.referee == nullptr) return true;  // nothing knows the winner
  const RefereedGame* game = write.Game();
  return game != nullptr && Referee::WonBy(*game, *write.room, write.uid);
}

bool Holds(Who who, RoomWrite& write) {
  switch (who) {
    case Who::ANYONE:
      return true;
    case Who::OUTSIDER:
      return !IsPlayer(write.room, write.uid);
    case Who::PLAYER:
      return IsPlayer(write.room, write.uid);
    case Who::OWNER:
      return IsOwner(write) && IsPlayer(write.room, write.uid);
    case Who::LEFT_OWNER:
      return IsOwner(write) && !IsPlayer(write.room, write.uid);
    case Who::WINNER:
      return IsWinner(write);
    case Who::OWNER_OR_WINNER:
      return (IsOwner(write) && IsPlayer(write.room, write.uid)) || IsWinner(write);
  }
  return false;
}

std::string_view WhoText(Who who) {
  switch (who) {
    case Who::ANYONE:
      return "";
    case Who::OUTSIDER:
      return "only an account that is not in the room";
    case Who::PLAYER:
      return "only a player of the room";
    case Who::OWNER:
      return "only the room's owner";
    case Who::LEFT_OWNER:
      return "only the room's owner, once it has left";
    case Who::WINNER:
      return "only the winner of the game";
    case Who::OWNER_OR_WINNER:
      return "only the room's owner or the winner of the game";
  }
  return "";
}

std::string StateProblem(unsigned states, const StoredJson* room) {
  if (room == nullptr) return "no room exists under this code";
  if (states == NO_ROOM) return "this room code is taken";
  return "not while the room is \"" + std::string(TextAt(room, "RoomState")) + "\"";
}

std::int32_t IntegerAt(const StoredJson* object, std::string_view key) {
  const StoredJson* child = ChildOf(object, key);
  return child != nullptr ? Int32Of(*child).value_or(0) : 0;
}

bool SameScoreEntry(const StoredJson& a, const StoredJson& b) {
  return IntegerAt(&a, "Score") == IntegerAt(&b, "Score") &&
         TextAt(&a, "Name") == TextAt(&b, "Name");
}

// A video uid as the app writes it once the channel is joined: the uid in
// decimal; "none" before.
std::optional<std::uint32_t> VideoUidOf(std::string_view text) {
  std::uint32_t uid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), uid);
  if (error != std::errc() || end != text.data() + text.size() || uid == 0 ||
      std::to_string(uid) != text) {
    return std::nullopt;
  }
  return uid;
}

std::string JoiningEntryProblem(const StoredJson& entry, std::string_view uid) {
  if (std::string problem = PlayerEntryProblem(entry); !problem.empty()) return problem;
  if (TextAt(&entry, "Id") != uid) return "a player's entry carries its own Id";
  if (TextAt(&entry, "AgoraID") != "none") return "a new player has no video uid yet";
  if (entry["Active"].get<bool>()) return "a new player is in no game yet";
  return {};
}

std::string NewRoom(RoomWrite& write) {
  const StoredJson& room = write.value;
  std::string problem = ShapeProblem(room,
                                     {{"RoomName", FieldType::TEXT},
                                      {"Players", FieldType::OBJECT},
                                      {"RoomOwner", FieldType::TEXT},
                                      {"RoomState", FieldType::TEXT},
                                      {"Scores", FieldType::OBJECT},
                                      {"GamesPlayed", FieldType::INTEGER, true}},
                                     "a new room");
  if (!problem.empty()) return problem;
  if (TextAt(&room, "RoomName") != write.code) return "a new room is named by its code";
  if (TextAt(&room, "RoomOwner") != write.uid || TextAt(&room, "RoomState") != "waiting") {
    return "a new room is waiting, owned by its writer";
  }
  const StoredJson* entry = ChildOf(PlayersOf(&room), write.uid);
  if (PlayerCount(&room) != 1 || entry == nullptr) return "a new room holds its writer alone";
  if (problem = JoiningEntryProblem(*entry, write.uid); !problem.empty()) return problem;
  const StoredJson& scores = room["Scores"];
  const StoredJson* score = ChildOf(&scores, write.uid);
  if (scores.size() != 1 || score == nullptr) return "a new room holds its writer's score alone";
  if (problem = ScoreEntryProblem(*score); !problem.empty()) return problem;
  if (IntegerAt(score, "Score") != 0 || IntegerAt(&room, "GamesPlayed") != 0) {
    return "a new room starts at 0 points and 0 games";
  }
  return {};
}

std::string NobodyIsLeft(RoomWrite& write) {
  return PlayerCount(write.room) == 0 ? std::string() : "players are still in the room";
}

std::string JoiningPlayer(RoomWrite& write) {
  if (std::string problem = JoiningEntryProblem(write.value, write.uid); !problem.empty()) {
    return problem;
  }
  return PlayerCount(write.room) < kMaxSeats ? std::string() : "the room is full";
}

std::string OwnEntry(RoomWrite& write) {
  const StoredJson& entry = write.value;
  if (std::string problem = PlayerEntryProblem(entry); !problem.empty()) return problem;
  const StoredJson* stored = ChildOf(PlayersOf(write.room), write.uid);
  if (TextAt(&entry, "Id") != write.uid) return "a player's entry carries its own Id";
  if (TextAt(&entry, "Name") != TextAt(stored, "Name")) {
    return "a player keeps the name it joined with";
  }
  const std::string_view agoraId = TextAt(&entry, "AgoraID");
  if (agoraId == "none" || agoraId == TextAt(stored, "AgoraID")) return {};
  const std::optional<std::uint32_t> uid = VideoUidOf(agoraId);
  if (!uid) return "a video uid is \"none\" or a number";
  for (const auto& [id, other] : PlayersOf(write.room)->items()) {
    if (id != write.uid && TextAt(&other, "AgoraID") == agoraId) {
      return "another player has this video uid";
    }
  }
  // A seat is its video uid, and stays in the game when its player leaves.
  if (const RefereedGame* game = write.Game();
      game != nullptr && game->table.SeatOf(*uid) != kNoSeat) {
    return "this video uid has a seat in the game";
  }
  return {};
}

// The owner's client writes the stored map with "Active" taken from its own
// record (which may be a notification behind: a player it has not seen yet
// keeps the flag stored).
std::string PlayerMap(const RoomWrite& write, bool active) {
  const StoredJson& written = write.value;
  const StoredJson* stored = PlayersOf(write.room);
  const std::string changed =
      active ? "only \"Active\" changes, to true" : "only \"Active\" changes, to false";
  if (!written.is_object() || stored == nullptr || !stored->is_object() ||
      written.size() != stored->size()) {
    return "the map holds the room's players, no more and no fewer";
  }
  for (const auto& [id, entry] : stored->items()) {
    const StoredJson* mine = ChildOf(&written, id);
    if (mine == nullptr) return "the map holds the room's players, no more and no fewer";
    if (std::string problem = PlayerEntryProblem(*mine); !problem.empty()) return problem;
    for (const char* key : {"Name", "Id", "AgoraID"}) {
      if (TextAt(mine, key) != TextAt(&entry, key)) return changed;
    }
    const bool flag = (*mine)["Active"].get<bool>();
    const StoredJson* was = ChildOf(&entry, "Active");
    if (flag != active && (was == nullptr || *was != flag)) return changed;
  }
  return {};
}

std::string EveryoneActive(RoomWrite& write) {
  return PlayerMap(write, true);
}
std::string NobodyActive(RoomWrite& write) {
  return PlayerMap(write, false);
}

std::string JoinersScore(RoomWrite& write) {
  if (std::string problem = ScoreEntryProblem(write.value); !problem.empty()) return problem;
  if (PlayerCount(write.room) >= kMaxSeats) return "the room is full";
  // A player who comes back finds its points as it left them.
  const StoredJson* stored = ChildOf(ChildOf(write.room, "Scores"), write.uid);
  if (stored != nullptr) {
    return SameScoreEntry(write.value, *stored) ? std::string() : "a joiner's score stays as it is";
  }
  return IntegerAt(&write.value, "Score") == 0 ? std::string() : "a new score starts at 0";
}

std::string PrizeAdded(RoomWrite& write) {
  if (std::string problem = ScoreEntryProblem(write.value); !problem.empty()) return problem;
  const StoredJson* stored = ChildOf(ChildOf(write.room, "Scores"), write.uid);
  if (stored == nullptr) return "the winner has no score in this room";
  if (TextAt(&write.value, "Name") != TextAt(stored, "Name")) return "a score keeps its name";
  const std::int64_t before = IntegerAt(stored, "Score");
  const std::int64_t after = IntegerAt(&write.value, "Score");
  RefereedGame* game = write.Game();
  if (game == nullptr) return after >= before ? std::string() : "a score never shrinks";
  if (game->prizePaid) return "the prize of this game is paid";
  const std::int32_t prize = Referee::Prize(*game);
  if (after != before + prize) {
    return "the winner's score grows by the prize of the game, " + std::to_string(prize);
  }
  write.effect = WriteEffect::PRIZE_PAID;
  return {};
}

// When the heir has left too between the leaving owner's read and its
// write, nobody is left to wrong: the room goes with the last of them.
std::string HeirIsAPlayer(RoomWrite& write) {
  if (!write.value.is_string()) return "the room goes to one of its players";
  return IsPlayer(write.room, write.value.get_ref<const std::string&>()) ||
                 PlayerCount(write.room) == 0
             ? std::string()
             : "the room goes to one of its players";
}

std::string ResultAdded(RoomWrite& write) {
  static const std::string kGrows = "the games list grows by the one game just played";
  const StoredJson& written = write.value;
  const StoredJson* stored = ChildOf(write.room, "Games");
  const std::size_t before = stored != nullptr && stored->is_object() ? stored->size() : 0;
  if (!written.is_object() || written.size() != before + 1) return kGrows;
  for (std::size_t i = 0; i < before; ++i) {
    const StoredJson* mine = ChildOf(&written, std::to_string(i));
    const StoredJson* kept = ChildOf(stored, std::to_string(i));
    if (mine == nullptr || kept == nullptr || !SameScoreEntry(*mine, *kept)) {
      return "the games played before stay as they are";
    }
  }
  const StoredJson* result = ChildOf(&written, std::to_string(before));
  if (result == nullptr) return kGrows;
  if (std::string problem = ScoreEntryProblem(*result); !problem.empty()) return problem;
  const std::int32_t points = IntegerAt(result, "Score");
  RefereedGame* game = write.Game();
  if (game == nullptr) return points >= 0 ? std::string() : "a game's points are not negative";
  if (game->resultRecorded) return "this game is recorded";
  if (const std::int32_t prize = Referee::Prize(*game); points != prize) {
    return "a game's result is its prize, " + std::to_string(prize);
  }
  write.effect = WriteEffect::RESULT_RECORDED;
  return {};
}

std::string OneMoreGame(RoomWrite& write) {
  const std::optional<std::int32_t> count = Int32Of(write.value);
  if (!count || *count != static_cast<std::int64_t>(IntegerAt(write.room, "GamesPlayed")) + 1) {
    return "the game count grows by one";
  }
  RefereedGame* game = write.Game();
  if (game == nullptr) return {};
  if (game->gameCounted) return "this game is counted";
  write.effect = WriteEffect::GAME_COUNTED;
  return {};
}

std::string RefereedMove(RoomWrite& write) {
  std::string problem;
  std::optional<GameAction> move = MoveOf(write.value, problem);
  if (!move) return problem;
  const std::string& key = write.below[1];
  if (move->Id != MoveIndexOf(key)) return "a move's Id is its place in the log";
  if (RefereedGame* game = write.Game()) {
    problem = write.referee->CheckMove(*game, *write.room, write.uid, *move);
    if (!problem.empty()) return problem;
  } else if (ChildOf(ChildOf(write.room, "GameMoves"), key) != nullptr) {
    return "a move Id is written once";
  }
  write.effect = WriteEffect::MOVE;
  write.move = std::move(move);
  return {};
}

// The count is the room's own: a player continues after the game just
// counted, never ahead of it nor after one long gone.
std::string SeenThisGame(RoomWrite& write) {
  const std::optional<std::int32_t> count = Int32Of(write.value);
  const std::int32_t played = IntegerAt(write.room, "GamesPlayed");
  if (!count || *count != played || played == 0) {
    return "a player continues after the game just counted, " + std::to_string(played);
  }
  return {};
}

}  // namespace

RefereedGame* RoomWrite::Game() {
  if (referee == nullptr || room == nullptr) return nullptr;
  if (game == nullptr) game = &referee->GameOf(code, *room);
  return game;
}

std::optional<std::string> CheckRoomWrite(RoomWrite& write) {
  const Op op = write.value.is_null() ? Op::REMOVE : Op::WRITE;
  // Of the rows for this place that do not hold, the one that comes closest
  // (who and the state count one each, the value after both) says why.
  int closest = -1;
  std::string why;
  bool placeKnown = false;
  bool opKnown = false;
  std::string_view otherOp;
  for (const Row& row : kRows) {
    if (!Matches(row.path, write)) continue;
    placeKnown = true;
    if (row.op != op) {
      otherOp = row.what;
      continue;
    }
    opKnown = true;
    if (!row.value.empty() &&
        !(write.value.is_string() && write.value.get_ref<const std::string&>() == row.value)) {
      continue;
    }
    const bool whoHolds = Holds(row.who, write);
    const bool stateHolds = (row.states & StateOf(write.room)) != 0;
    std::string problem;
    if (!whoHolds) {
      problem = WhoText(row.who);
    } else if (!stateHolds) {
      problem = StateProblem(row.states, write.room);
    } else if (row.check == nullptr || (problem = row.check(write)).empty()) {
      return std::nullopt;
    }
    const int closeness = int{whoHolds} + int{stateHolds};
    if (closeness > closest) {
      closest = closeness;
      why = std::string(row.what) + ": " + problem;
    }
  }
  if (closest >= 0) return why;
  if (opKnown) return "the app never writes this value here";
  if (placeKnown) {
    return op == Op::REMOVE ? std::string("this is never removed")
                            : "this is only ever removed (" + std::string(otherOp) + ")";
  }
  return "nothing may be written at this place of a room";
}

}  // namespace vesk
