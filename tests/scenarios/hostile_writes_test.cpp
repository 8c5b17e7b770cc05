// Hostile writes in the middle of a game that bots play: each is refused
// with its reason, nothing of the room changes, nobody's phone sees any of
// them, and the game plays on to its end with every phone agreeing.
#include <gtest/gtest.h>

#include <functional>

#include "game/apply_move.h"
#include "game/rules.h"
#include "game/start_game.h"
#include "platform/backend/backend_client.h"
#include "records/rules/room_rules.h"
#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "tests/scenarios/game_fixture.h"

namespace vesk::testing {
namespace {

using Json = nlohmann::ordered_json;
using services::backend::Session;

// The fixture plays a real game up to a known point and then rebuilds that position from the
// stored log into table_. The test can therefore choose writers, Ids and cards from the same state
// the service judges by. Changes to the setup must keep table_, next_ and the stored log in step,
// because the expected reasons depend on it.
class HostileWrites : public GameTest {
 protected:
  // Three phones whose bots play; one account joins through the service
  // alone and never joins the channel, so it is in the room without a seat;
  // another stays outside.
  void SetUp() override {
    party_ = Party(3);
    // sessions_[i] belongs to party_[i]. SeatAfterTurn relies on this pairing, and the test takes
    // sessions_[0] as the owner's session.
    for (Phone* phone : party_) sessions_.push_back(SessionOf(*phone));
    seatless_ = Account("seatless@vesk.test");
    outsider_ = Account("outsider@vesk.test");
    const std::string room = "gameRooms/" + code_;
    // Both entries are written with the account's own token under its own uid, and before AddBots,
    // while no game is running. Once the room is "playing", the service refuses such a score, as
    // one of the cases below expects.
    Write(seatless_, room + "/Scores/" + seatless_.account.uid,
          Json{{"Score", 0}, {"Name", "Sly"}});
    Write(seatless_, room + "/Players/" + seatless_.account.uid,
          Json{{"Name", "Sly"},
               {"Id", seatless_.account.uid},
               {"AgoraID", "none"},
               {"Active", false}});
    AddBots(party_);
    // Six moves or more make next_ at least 6, so next_ - 1 is a taken Id that is not the start
    // move. The cases for a taken Id and for move 0 are then different places in the log.
    ASSERT_TRUE(PlayUntil([&] { return LoggedMoves().size() >= 6; }, 120)) << Describe();
    // Between frames, once every phone's backend work is done, the stored
    // log is where the game stands.
    for (Phone* phone : party_) phone->Instance().Backend().WaitUntilIdle();
    const Json stored = StoredRoom();
    // RoomOwner is a key into Players. The uid that ApplyMove needs is the AgoraID of that
    // player's entry.
    const std::string owner = stored["RoomOwner"];
    const std::string ownerUid = stored["Players"][owner]["AgoraID"];
    // The moves are applied in stored order, each to the table the one before it left, so none may
    // be skipped or reordered.
    for (const Json& move : stored["GameMoves"]) {
      ApplyMove(table_,
                GameAction(move["Id"].get<std::int32_t>(), move["CardId"].get<std::int32_t>(),
                           move["Action"].get<std::string>(), move["Infos"].get<std::string>()),
                ownerUid);
    }
    // Ids count from 0, so the size of the log is the next free one: six stored moves have the Ids
    // 0 to 5, and next_ becomes 6.
    next_ = static_cast<std::int32_t>(stored["GameMoves"].size());
  }

  // Creation is checked with EXPECT because ASSERT can only return from a void function. On
  // failure the test is marked failed and an empty session comes back.
  Session Account(const std::string& email) {
    const Task<Session> created = backend_->CreateAccount(email, "hostile password");
    EXPECT_TRUE(created.Succeeded()) << created.Error().message;
    return created.Succeeded() ? created.Value() : Session{};
  }
  void Write(const Session& who, const std::string& path, const Json& value) {
    const Task<void> written = backend_->Write(who.token, path, value);
    ASSERT_TRUE(written.Succeeded()) << path << ": " << written.Error().message;
  }
  // The account of the seat `offset` seats after the one whose turn it is.
  const Session& SeatAfterTurn(int offset) {
    // The offset follows usersOrder and wraps at its end: with three seats and the turn at index
    // 2, offset 1 gives (2 + 1) % 3 = 0. The direction of play is not considered, so offset 1
    // means another seat, not necessarily the next to move.
    const int seat =
        (table_.currentTurnIndex + offset) % static_cast<int>(table_.usersOrder.size());
    for (std::size_t i = 0; i < party_.size(); ++i) {
      if (Uid(*party_[i]) == table_.usersOrder[seat].AgoraId) return sessions_[i];
    }
    ADD_FAILURE() << "no phone has seat " << seat;
    // The result is a reference, so even the failing path must return a member that outlives the
    // call.
    return outsider_;
  }
  // Builds a log entry with the field names SetUp reads back from GameMoves. A refusal then comes
  // from the move's content or place rather than from a missing field.
  static Json Move(std::int32_t id, std::int32_t cardId, const std::string& action,
                   const std::string& infos = "") {
    return Json{{"Id", id},
                {"CardId", cardId},
                {"Action", action},
                {"Infos", infos},
                {"InProgress", false}};
  }

  std::vector<Session> sessions_;
  Session seatless_;
  Session outsider_;
  GameTable table_;
  std::int32_t next_ = 0;
};

// Every case is aimed at the same position, so none may change the room for the next. The room is
// compared with its earlier copy after the last one, and only then do the bots play on.
TEST_F(HostileWrites, EveryOneIsRefusedAndTheGamePlaysOnToItsEnd) {
  const std::string room = "gameRooms/" + code_;
  const Session& owner = sessions_[0];
  const Session& turn = SeatAfterTurn(0);
  const Session& waiter = SeatAfterTurn(1);
  const std::string waiterId = waiter.account.uid;
  // A card the player whose turn it is holds and may not play, when there is one.
  std::int32_t unplayable = -1;
  // The loop does not stop at the first match, so the last fitting card of the hand is kept. Black
  // cards are passed over, and -1 remains when no card fits.
  for (const std::int32_t card : table_.CurrentTurn()->CardsData) {
    if (!CanBePlayed(table_, table_.currentTurnIndex, card) &&
        !IsBlackValue(table_.Card(card).Value)) {
      unplayable = card;
    }
  }
  // The start infos name the real seats and a deck holding each id from 0 to kDeckSize - 1 once.
  // The start moves are thus refused for where and when they are written, as the expected reasons
  // say.
  StartGameInfos restart;
  for (const GamePlayer& seat : table_.usersOrder) restart.seats.push_back(seat.AgoraId);
  for (std::int32_t id = 0; id < kDeckSize; ++id) restart.deck.push_back(id);

  struct Case {
    const char* name;
    // Points into the fixture's sessions, so sessions_ must not grow while the cases are in use.
    const Session* who;
    std::string path;
    Json value;  // null removes
    // A part of the error message, looked up with find, so the service may put other words around
    // it.
    std::string reason;
  };
  // Each row breaks the rule its reason names while the rest is kept plausible. With next_ at 6,
  // the waiting player writes the correct Id 6 and fails on the turn alone, while the player whose
  // turn it is fails with Id 7 as out of order and with Id 5 as taken.
  std::vector<Case> cases = {
      {"a move from a player without a seat", &seatless_,
       room + "/GameMoves/" + std::to_string(next_), Move(next_, -1, "Draw1"),
       "the writer has no seat in this game"},
      {"a move for the player whose turn it is", &waiter,
       room + "/GameMoves/" + std::to_string(next_), Move(next_, -1, "Draw1"),
       "it is not this seat's turn"},
      {"a move out of order", &turn, room + "/GameMoves/" + std::to_string(next_ + 1),
       Move(next_ + 1, -1, "Draw1"), "moves are written in order"},
      {"a move under a taken Id", &turn, room + "/GameMoves/" + std::to_string(next_ - 1),
       Move(next_ - 1, -1, "Draw1"), "a move Id is written once"},
      {"a start mid-game", &owner, room + "/GameMoves/" + std::to_string(next_),
       Move(next_, 0, "StartGame", BuildStartGameInfos(restart)),
       "a game starts as the first move of an empty log"},
      {"a start over move 0", &owner, room + "/GameMoves/0",
       Move(0, 0, "StartGame", BuildStartGameInfos(restart)), "a move Id is written once"},
      {"the last move taken back", &turn, room + "/GameMoves/" + std::to_string(next_ - 1), Json(),
       "this is never removed"},
      {"the log removed", &owner, room + "/GameMoves", Json(), "not while the room is \"playing\""},
      {"the log cut short", &turn, room + "/GameMoves",
       Json::array({Move(0, 0, "StartGame", BuildStartGameInfos(restart))}),
       "this is only ever removed"},
      {"a score from outside that is no object", &outsider_,
       room + "/Scores/" + outsider_.account.uid, Json("lots"),
       "not while the room is \"playing\""},
      {"a score raised mid-game", &waiter, room + "/Scores/" + waiterId,
       Json{{"Score", 5000}, {"Name", "x"}}, "only the winner of the game"},
      {"the room taken over", &waiter, room + "/RoomOwner", Json(waiterId),
       "only the room's owner, once it has left"},
      {"the owner removed", &waiter, room + "/Players/" + owner.account.uid, Json(),
       "nothing may be written at this place of a room"},
      {"the history rewritten", &waiter, room + "/Games",
       Json::array({{{"Score", 5000}, {"Name", "x"}}}), "only the winner of the game"},
      {"the game count", &waiter, room + "/GamesPlayed", Json(7), "only the winner of the game"},
      {"the room reset", &waiter, room + "/RoomState", Json("waiting"),
       "only the room's owner or the winner of the game"},
  };
  // The expected words come from Legal on the rebuilt table, so this row also checks that the
  // service gives the same reason as the game's own rules.
  if (unplayable >= 0) {
    cases.push_back(
        {"a card the rules refuse", &turn, room + "/GameMoves/" + std::to_string(next_),
         Move(next_, unplayable, "PlayCard"),
         Legal(table_, table_.currentTurnIndex, GameAction(next_, unplayable, "PlayCard", ""))
             .reason});
  }
  const Json before = StoredRoom();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Task<void> written = backend_->Write(c.who->token, c.path, c.value);
    // An accepted write would change the room under the remaining cases, so the test stops here
    // instead of going on.
    ASSERT_TRUE(written.Failed());
    EXPECT_NE(written.Error().message.find("Permission denied"), std::string::npos);
    EXPECT_NE(written.Error().message.find(c.reason), std::string::npos) << written.Error().message;
  }
  EXPECT_EQ(StoredRoom(), before) << "nothing of the room changed";

  // An outsider reads the room without its deck and follows none.
  const Task<services::backend::JsonValue> peek = backend_->Read(outsider_.token, room);
  ASSERT_TRUE(peek.Succeeded()) << peek.Error().message;
  EXPECT_FALSE(peek.Value()->contains("GameMoves"));
  EXPECT_EQ(peek.Value()->at("RoomState"), "playing");
  EXPECT_EQ(backend_->Subscribe(outsider_.token, room, [](const auto&) {}).id, 0u);

  // The game goes on to its end on every phone.
  ASSERT_TRUE(PlayUntil([&] {
    // The condition is evaluated repeatedly, and this switches off the owner's bot once the first
    // game is scored. Otherwise a second game could begin before every phone is back in WAITING,
    // and the single entry expected in Games would no longer hold.
    if (StoredRoom().value("GamesPlayed", 0) == 1) bots_.front()->startsGames = false;
    return StoredRoom().value("GamesPlayed", 0) == 1 &&
           std::all_of(party_.begin(), party_.end(), [](Phone* phone) {
             return phone->Room().CurrentState() == GameRoomView::State::WAITING;
           });
  })) << Describe();
  for (Phone* phone : party_) EXPECT_FALSE(phone->LogHas("Skipping move")) << phone->Nickname();
  EXPECT_EQ(StoredRoom()["Games"].size(), 1u);
  // Guards against a pass in which the fixture's comparisons hardly ran.
  EXPECT_GT(check_.Comparisons(), 10u);
  // One refusal per case: 16, or 17 when an unplayable card was found. A refused write of a bot's
  // phone would push the count above that.
  EXPECT_EQ(rules_->Refusals().size(), cases.size()) << "the phones' own writes all passed";
}

}  // namespace
}  // namespace vesk::testing
