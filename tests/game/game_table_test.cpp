#include "game/game_table.h"

#include <gtest/gtest.h>

#include <numeric>

#include "game/card_catalogue.h"
#include "game/start_game.h"
#include "platform/engine/random.h"

namespace vesk {
namespace {

// Catalogue ids used below.
constexpr std::int32_t kBlue1 = 1, kBlue5 = 9, kBlue7 = 13, kBlueDraw2 = 19, kBlueReverse = 21,
                       kBlueSkip = 23, kGreen3 = 30, kRed5 = 59, kRed7 = 63, kRedDraw2 = 69,
                       kRedReverse = 71, kRedSkip = 73, kYellow5 = 84, kDraw4 = 100, kDraw4b = 101,
                       kWild = 104, kRedDraw4Face = 108, kGreenDraw4Face = 110,
                       kGreenWildFace = 114;

constexpr engine::Vec3 kOverTable{0, 1.5f, 0};

class GameTableTest : public testing::Test {
 protected:
  // Seats 10, 20, 30, ... holding `hands`; this device sits at `local`, the
  // turn is `turn`'s and `active` lies on the table. The pile's top is kRed7.
  void SetTable(std::vector<std::vector<std::int32_t>> hands, int local, int turn,
                std::int32_t active) {
    table = GameTable(cards);
    for (std::size_t i = 0; i < hands.size(); ++i) {
      table.usersOrder.emplace_back(static_cast<std::uint32_t>(10 * (i + 1)), "",
                                    static_cast<std::int32_t>(hands[i].size()), false, hands[i]);
    }
    table.localPlayerIndex = local;
    table.currentTurnIndex = turn;
    table.lastCardPlayed = cards[active];
    table.deckList = {kBlue5, kGreen3, kRed7};
  }

  const std::vector<CardModel> cards = BuildCardCatalogue();
  GameTable table{cards};
};

std::vector<std::int32_t> Range(std::int32_t from, std::int32_t downTo) {
  std::vector<std::int32_t> ids;
  for (std::int32_t id = from; id >= downTo; --id) ids.push_back(id);
  return ids;
}

TEST_F(GameTableTest, DealsBlocksOfSevenFromTheFirstTurn) {
  table.usersOrder.assign(4, GamePlayer());
  std::vector<std::int32_t> deck(kDeckSize);
  std::iota(deck.begin(), deck.end(), 0);
  table.deckList = QuadrupleDeck(deck);  // top card 107
  table.PrepareGame(2);
  EXPECT_EQ(table.usersOrder[2].CardsData, Range(107, 101));
  EXPECT_EQ(table.usersOrder[3].CardsData, Range(100, 94));
  EXPECT_EQ(table.usersOrder[0].CardsData, Range(93, 87));
  EXPECT_EQ(table.usersOrder[1].CardsData, Range(86, 80));
  for (const GamePlayer& seat : table.usersOrder) EXPECT_EQ(seat.CardCount, 7);
  EXPECT_EQ(table.lastCardPlayed.Id, 79);  // yellow "2", the next card down
  EXPECT_EQ(table.deckList.size(), 432u - 29u);
  EXPECT_EQ(table.currentTurnIndex, 2);
}

TEST_F(GameTableTest, FirstCardSendsActionCardsToTheBottom) {
  // Top down after the deal: eight action or black cards, then red 5.
  const std::vector<std::int32_t> actions = {kBlueDraw2, kBlueSkip, kRedReverse, kRedSkip,
                                             kDraw4,     kWild,     kRedDraw2,   kBlueReverse};
  table.usersOrder.assign(2, GamePlayer());
  table.deckList = {kBlue7, kRed5};
  table.deckList.insert(table.deckList.end(), actions.rbegin(), actions.rend());
  for (int i = 0; i < 14; ++i) table.deckList.push_back(kBlue1);
  table.PrepareGame(0);
  EXPECT_EQ(table.lastCardPlayed.Id, kRed5);
  // Each went under the one before it: from the top down they read in the
  // order they left the top, above the old bottom card.
  std::vector<std::int32_t> expected(actions.rbegin(), actions.rend());
  expected.push_back(kBlue7);
  EXPECT_EQ(table.deckList, expected);
}

TEST_F(GameTableTest, CanBePlayedFollowsColourValueBlackLimitAndHeight) {
  struct Case {
    std::int32_t active;
    const char* limit;
    std::int32_t card;
    bool userTriggered;
    float height;
    bool playable;
  };
  const Case cases[] = {
      {kRed5, "", kRed7, true, 1.5f, true},             // colour
      {kRed5, "", kBlue5, true, 1.5f, true},            // value
      {kRed5, "", kBlue7, true, 1.5f, false},           // neither
      {kRed5, "", kWild, true, 1.5f, true},             // black always, outside a stack
      {kRed5, "", kRed7, true, -2.31f, false},          // released over the hand
      {kRed5, "", kRed7, true, -2.3f, true},            // at the line is above it
      {kRed5, "", kBlue7, false, 1000, true},           // a replay is taken as it comes
      {kRed5, "", kBlue7, false, -2.31f, false},        //   but never below the line
      {kGreenWildFace, "", kGreen3, true, 1.5f, true},  // a chosen face's colour
      {kGreenWildFace, "", kRed7, true, 1.5f, false},
      {kRedDraw2, "draw2", kBlueDraw2, true, 1.5f, true},  // any draw2 answers
      {kRedDraw2, "draw2", kRed7, true, 1.5f, false},      // same colour, wrong value
      {kRedDraw2, "draw2", kWild, true, 1.5f, false},      // black does not answer a draw2
      {kRedDraw2, "draw2", kBlue7, false, 1000, false},    // the limit holds for replays too
      {kRedDraw2, "draw2", kBlueDraw2, false, 1000, true},
      {kRedDraw4Face, "draw4", kDraw4, true, 1.5f, true},
      {kRedDraw4Face, "draw4", kRedDraw2, true, 1.5f, false},
  };
  for (const Case& c : cases) {
    table.lastCardPlayed = cards[c.active];
    table.limitedToValue = c.limit;
    EXPECT_EQ(table.CanBePlayed(cards[c.card], c.userTriggered, {0, c.height, 0}), c.playable)
        << "card " << c.card << " on " << c.active << " limit '" << c.limit << "' user "
        << c.userTriggered << " at " << c.height;
  }
}

TEST_F(GameTableTest, PlayedCardAppliesItsEffect) {
  struct Case {
    std::int32_t card;
    int direction;
    std::int32_t stack;
  };
  const Case cases[] = {
      {kRedReverse, -1, 1}, {kRedDraw2, 1, 3}, {kRedDraw4Face, 1, 5},
      {kRedSkip, 1, 1},     {kRed7, 1, 1},
  };
  for (const Case& c : cases) {
    // A replay of seat 1's move; the face stands for the black card it holds.
    SetTable({{kBlue5}, {kBlue7, kRedReverse, kRedDraw2, kDraw4, kRedSkip, kRed7}, {kBlue1}}, 0, 1,
             kRed5);
    table.cardsToDrawStack = 1;
    table.ignoreEffectsForThisTurn = true;
    ASSERT_TRUE(table.PlayCard(c.card, false, kReplayPosition)) << c.card;
    EXPECT_EQ(table.turnIncreaser, c.direction) << c.card;
    EXPECT_EQ(table.cardsToDrawStack, c.stack) << c.card;
    EXPECT_EQ(table.lastCardPlayed.Id, c.card);
    EXPECT_EQ(table.usersOrder[1].CardCount, 5);
    EXPECT_EQ(table.usersOrder[1].CardsData.size(), 5u);
    EXPECT_FALSE(table.ignoreEffectsForThisTurn);
    EXPECT_EQ(table.deckList.size(), 3u) << "the card goes to the pile only once it has landed";
  }
}

TEST_F(GameTableTest, PlayedCardLeavesTheHandByIdOrByBlackValue) {
  struct Case {
    std::vector<std::int32_t> hand;
    std::int32_t card;
    bool local;
    std::vector<std::int32_t> left;
  };
  const Case cases[] = {
      // The deck holds four copies of every id: the first copy goes.
      {{kRed7, kBlue5, kRed7}, kRed7, false, {kBlue5, kRed7}},
      {{kRed7, kBlue5, kRed7}, kRed7, true, {kBlue5, kRed7}},
      // A replayed face takes the first card of its value.
      {{kGreen3, kWild, kDraw4b, kDraw4}, kGreenDraw4Face, false, {kGreen3, kWild, kDraw4}},
      // The player's own black card goes the same way, so every device's copy
      // of this hand stays the same.
      {{kRed7, kDraw4, kDraw4b}, kDraw4b, true, {kRed7, kDraw4b}},
  };
  for (const Case& c : cases) {
    SetTable({c.hand, {kBlue1}}, c.local ? 0 : 1, 0, kRed5);
    ASSERT_TRUE(table.PlayCard(c.card, c.local, kOverTable)) << c.card;
    EXPECT_EQ(table.usersOrder[0].CardsData, c.left) << c.card;
  }
}

TEST_F(GameTableTest, RefusedPlaysChangeNothing) {
  struct Case {
    const char* what;
    int local;
    int turn;
    std::int32_t card;
    bool userTriggered;
    float height;
  };
  const Case cases[] = {
      {"out of turn", 1, 0, kRed7, true, 1.5f},
      {"illegal", 0, 0, kBlueDraw2, true, 1.5f},
      {"over the hand", 0, 0, kRed7, true, -2.5f},
      {"not held", 0, 0, kRedSkip, true, 1.5f},
      {"replay not held", 1, 0, kRedSkip, false, 1000},
      {"replay of a bare black card", 1, 0, kWild, false, 1000},
      {"face not backed by a black card", 1, 0, kGreenDraw4Face, false, 1000},
      {"id past the catalogue", 1, 0, 116, false, 1000},
      {"negative id", 1, 0, -1, false, 1000},
      {"nobody's turn", 1, kNoSeat, kRed7, false, 1000},
  };
  for (const Case& c : cases) {
    SetTable({{kRed7, kBlueDraw2, kWild, kBlue5}, {kBlue1}}, c.local, c.turn, kRed5);
    const GameTable before = table;
    EXPECT_FALSE(table.PlayCard(c.card, c.userTriggered, {0, c.height, 0})) << c.what;
    EXPECT_EQ(table, before) << c.what;
  }
}

TEST_F(GameTableTest, ReplayedMovesAreCheckedTheSameWayEverywhere) {
  SetTable({{kRed7, kDraw4, kBlue5}, {kBlue1}}, 1, 0, kRed5);
  struct Case {
    MoveAction action;
    std::int32_t cardId;
    bool replayable;
  };
  const Case cases[] = {
      {MoveAction::PLAY_CARD, kRed7, true},
      {MoveAction::PLAY_CARD, kRedDraw4Face, true},
      {MoveAction::PLAY_CARD, kGreenWildFace, false},  // holds no wild
      {MoveAction::PLAY_CARD, kDraw4, false},          // logged without its colour
      {MoveAction::PLAY_CARD, kRedSkip, false},
      {MoveAction::PLAY_CARD, 116, false},
      {MoveAction::PLAY_CARD, -1, false},
      {MoveAction::DRAW1, -1, true},  // only a "PlayCard" names a card
      {MoveAction::SKIPPED_TURN, 500, true},
  };
  for (const Case& c : cases) {
    const auto problem = table.CheckReplayedMove(c.action, c.cardId);
    EXPECT_EQ(!problem.has_value(), c.replayable)
        << MoveActionName(c.action) << " " << c.cardId << ": " << problem.value_or("");
  }
  // Before any "StartGame" there is nobody to play, draw or pass.
  GameTable fresh(cards);
  EXPECT_FALSE(fresh.CheckReplayedMove(MoveAction::START_GAME, 0));
  for (MoveAction action : {MoveAction::PLAY_CARD, MoveAction::DRAW1, MoveAction::SKIPPED_TURN,
                            MoveAction::DRAW_CARDS_AND_SKIP_TURN}) {
    EXPECT_TRUE(fresh.CheckReplayedMove(action, kRed7)) << MoveActionName(action);
  }
}

TEST(MoveVocabulary, KnowsExactlyTheSevenNames) {
  for (const char* name : {"StartGame", "PlayCard", "Draw1", "SkippedTurn", "DrawCardsAndSkipTurn",
                           "Draw2AndSkipTurn", "Draw4AndSkipTurn"}) {
    const auto action = ParseMoveAction(name);
    ASSERT_TRUE(action) << name;
    EXPECT_EQ(MoveActionName(*action), name);
  }
  for (const char* name : {"", "playcard", "PlayCard ", "Draw3", "EndGame"}) {
    EXPECT_FALSE(ParseMoveAction(name)) << name;
  }
}

TEST_F(GameTableTest, WinnerCheckCountsTheLocalHandByLength) {
  struct Case {
    const char* what;
    std::vector<std::int32_t> localHand;
    std::int32_t localCount;
    std::int32_t otherCount;
    TurnResult result;
    int winner;
  };
  const Case cases[] = {
      {"empty local hand", {}, 3, 4, TurnResult::WINNER, 0},
      {"stale local count", {kRed7}, 0, 4, TurnResult::NEXT_SEAT, kNoSeat},
      {"other seat by count", {kRed7}, 1, 0, TurnResult::WINNER, 2},
  };
  for (const Case& c : cases) {
    SetTable({c.localHand, {kBlue1}, {kBlue5, kBlue7}}, 0, 1, kRed5);
    table.usersOrder[0].CardCount = c.localCount;
    table.usersOrder[2].CardCount = c.otherCount;
    table.limitedToValue = "draw2";
    table.playerThatHasWonGameIndex = kNoSeat;
    EXPECT_EQ(table.TriggerNextTurn(), c.result) << c.what;
    EXPECT_EQ(table.playerThatHasWonGameIndex, c.winner) << c.what;
    EXPECT_EQ(table.currentTurnIndex, c.result == TurnResult::WINNER ? 1 : 2) << c.what;
    EXPECT_EQ(table.limitedToValue, "") << c.what;
  }
}

TEST_F(GameTableTest, TurnActivationDecidesTheLocalTurn) {
  struct Case {
    std::int32_t active;
    bool ignoreEffects;
    std::vector<std::int32_t> hand;
    TurnStart start;
    const char* limit;
  };
  const Case cases[] = {
      {kRedDraw2, false, {kBlue7, kBlueDraw2}, TurnStart::ANSWER_STACK, "draw2"},
      {kRedDraw4Face, false, {kDraw4}, TurnStart::ANSWER_STACK, "draw4"},
      {kRedDraw2, false, {kRed7, kDraw4}, TurnStart::TAKE_STACK, ""},
      {kRedDraw2, true, {kRed7}, TurnStart::PLAY, ""},  // the stack was taken already
      {kRedSkip, false, {kRed7}, TurnStart::SKIPPED, ""},
      {kRedSkip, true, {kBlue7}, TurnStart::DRAW_AUTOMATICALLY, ""},
      {kRed5, false, {kBlue7, kYellow5}, TurnStart::PLAY, ""},
      {kRed5, false, {kBlue7, kGreen3}, TurnStart::DRAW_AUTOMATICALLY, ""},
  };
  for (const Case& c : cases) {
    SetTable({c.hand, {kBlue1}}, 0, 0, c.active);
    table.ignoreEffectsForThisTurn = c.ignoreEffects;
    table.limitedToValue = "skip";
    EXPECT_EQ(table.TurnWasActivated(), c.start) << c.active;
    EXPECT_EQ(table.limitedToValue, c.limit) << c.active;
  }
}

TEST_F(GameTableTest, ColourChoiceLaysTheFaceAndRecyclesIt) {
  struct Case {
    std::int32_t black;
    const char* color;
    std::int32_t face;
    const char* infos;
    std::int32_t stack;
  };
  const Case cases[] = {
      {kWild, "green", 114, "", 0},
      {kDraw4, "blue", 111, "4", 4},
      {kDraw4, "red", 108, "4", 4},
      {kWild, "yellow", 113, "", 0},
  };
  for (const Case& c : cases) {
    SetTable({{c.black, kRed7}, {kBlue1}}, 0, 0, kRed5);
    ASSERT_TRUE(table.PlayCard(c.black, true, kOverTable));
    const auto face = table.ChooseColor(c.color);
    ASSERT_TRUE(face) << c.color;
    EXPECT_EQ(face->Id, c.face);
    EXPECT_EQ(PlayCardInfos(face->Value), c.infos);
    EXPECT_EQ(table.lastCardPlayed.Id, c.face);
    EXPECT_EQ(table.deckList.front(), c.face);
    EXPECT_EQ(table.cardsToDrawStack, c.stack);
  }
  // The next player must follow the chosen colour.
  SetTable({{kBlue1}, {kGreen3, kRed7}}, 1, 0, kGreenWildFace);
  table.currentTurnIndex = 1;
  EXPECT_TRUE(table.CanBePlayed(cards[kGreen3], true, kOverTable));
  EXPECT_FALSE(table.CanBePlayed(cards[kRed7], true, kOverTable));

  SetTable({{kRed7}, {kBlue1}}, 0, 0, kWild);
  const GameTable before = table;
  EXPECT_FALSE(table.ChooseColor("purple"));
  table.lastCardPlayed = cards[kRed5];
  EXPECT_FALSE(table.ChooseColor("red"));
  table.lastCardPlayed = cards[kWild];
  EXPECT_EQ(table, before);
}

TEST_F(GameTableTest, DrawsTakeTheTopCardAndAnEmptyPileGivesNothing) {
  SetTable({{kBlue1}, {kBlue5}}, 0, 1, kRed5);
  EXPECT_EQ(table.DrawCard(1), kRed7);  // a replayed draw counts
  EXPECT_EQ(table.usersOrder[1].CardsData, (std::vector<std::int32_t>{kBlue5, kRed7}));
  EXPECT_EQ(table.usersOrder[1].CardCount, 2);
  EXPECT_EQ(table.DrawCard(0), kGreen3);  // this device's own draw leaves its count
  EXPECT_EQ(table.usersOrder[0].CardCount, 1);
  EXPECT_EQ(table.usersOrder[0].CardsData.size(), 2u);

  table.deckList = {kBlue7};
  table.cardsToDrawStack = 4;
  EXPECT_EQ(table.AcceptDrawingCards(), (std::vector<std::int32_t>{kBlue7}));
  EXPECT_EQ(table.cardsToDrawStack, 0);
  const GameTable before = table;
  EXPECT_EQ(table.DrawCard(1), std::nullopt);
  EXPECT_EQ(table, before);
}

TEST_F(GameTableTest, DrawAndSkipTakesTheStackOrAFixedCount) {
  struct Case {
    MoveAction action;
    std::int32_t cards;
    std::int32_t stackAfter;
  };
  const Case cases[] = {
      {MoveAction::DRAW_CARDS_AND_SKIP_TURN, 6, 0},
      {MoveAction::DRAW2_AND_SKIP_TURN, 2, 6},
      {MoveAction::DRAW4_AND_SKIP_TURN, 4, 6},
  };
  for (const Case& c : cases) {
    SetTable({{kBlue1}, {kBlue5}}, 0, 1, kRedDraw2);
    table.cardsToDrawStack = 6;
    EXPECT_EQ(table.BeginDrawAndSkip(c.action), c.cards) << MoveActionName(c.action);
    EXPECT_EQ(table.cardsToDrawStack, c.stackAfter) << MoveActionName(c.action);
    EXPECT_TRUE(table.ignoreEffectsForThisTurn);
  }
}

// Five devices start one game: the owner (uid 20) from its own shuffle, the
// others from the move's text.
TEST_F(GameTableTest, OwnerAndReplayingDevicesSetUpTheSameGame) {
  const std::vector<std::uint32_t> uids = {10, 20, 30, 40, 50};
  engine::Random random(11);
  const StartGameInfos start{uids, ShuffleDeck([&](int n) { return random.Range(0, n); })};
  const std::string text = BuildStartGameInfos(start);
  auto seatsOf = [](const std::vector<std::uint32_t>& seatUids) {
    std::vector<GamePlayer> seats;
    for (std::uint32_t uid : seatUids)
      seats.emplace_back(uid, "", 0, false, std::vector<std::int32_t>{});
    return seats;
  };
  std::vector<GameTable> tables;
  for (std::uint32_t uid : uids) {
    GameTable device(cards);
    StartGameInfos infos = start;
    if (uid != 20) {
      std::string error;
      infos = *ParseStartGameInfos(text, error);
    }
    const auto seats = seatsOf(infos.seats);
    device.StartGame(seats, infos.deck, uid, FirstTurnSeat(seats, "20"));
    tables.push_back(device);
  }
  for (std::size_t d = 0; d < tables.size(); ++d) {
    const GameTable& device = tables[d];
    EXPECT_EQ(device.localPlayerIndex, 3) << d;
    EXPECT_EQ(device.LocalPlayer()->AgoraId, uids[d]);
    EXPECT_EQ(device.CurrentTurn()->AgoraId, 20u) << "the owner plays first on device " << d;
    EXPECT_EQ(device.deckList, tables[0].deckList);
    EXPECT_EQ(device.lastCardPlayed, tables[0].lastCardPlayed);
    EXPECT_TRUE(IsNumberValue(device.lastCardPlayed.Value));
    for (const GamePlayer& seat : device.usersOrder) {
      const auto& same = tables[0].usersOrder;
      const auto other = std::find_if(
          same.begin(), same.end(), [&](const GamePlayer& s) { return s.AgoraId == seat.AgoraId; });
      EXPECT_EQ(seat.CardsData, other->CardsData) << d << " seat " << seat.AgoraId;
    }
  }
  // The owner receives the seven top cards, the top card first.
  const GameTable& owner = tables[1];
  EXPECT_EQ(owner.LocalPlayer()->CardsData.front(), start.deck.back());
}

TEST_F(GameTableTest, DeviceOutsideTheSeatsOnlyWatches) {
  SetTable({{kBlue1}, {kBlue5}}, 0, 0, kRed5);  // seated in an earlier game
  std::vector<GamePlayer> seats;
  for (std::uint32_t uid : {10u, 20u, 30u, 40u})
    seats.emplace_back(uid, "", 0, false, std::vector<std::int32_t>{});
  std::vector<std::int32_t> deck(kDeckSize);
  std::iota(deck.begin(), deck.end(), 0);
  table.StartGame(seats, deck, 99, 0);
  EXPECT_EQ(table.localPlayerIndex, kNoSeat);
  EXPECT_EQ(table.usersOrder[0].AgoraId, 10u) << "no rotation";
  EXPECT_EQ(table.usersOrder[0].CardsData.size(), 7u);
  for (int turn = 0; turn < 9; ++turn) {
    EXPECT_FALSE(table.IsLocalTurn());
    const std::int32_t held = table.CurrentTurn()->CardsData.front();
    EXPECT_FALSE(table.PlayCard(held, true, kOverTable));
    EXPECT_EQ(table.TriggerNextTurn(), TurnResult::NEXT_SEAT);
  }
  // Replays still play on the table it watches.
  const std::int32_t held = table.CurrentTurn()->CardsData.back();
  EXPECT_TRUE(table.PlayCard(held, false, kReplayPosition));
  EXPECT_FALSE(table.HasPlayableCard());
  EXPECT_FALSE(table.UserHasCardsWithValue(cards[held].Value));
}

}  // namespace
}  // namespace vesk
