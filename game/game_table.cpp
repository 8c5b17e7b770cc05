/*
 * Holds the steps that change a game's table: dealing, playing, drawing and passing the turn.
 * StartGame resets the state and PrepareGame deals from the back of deckList, while played cards
 * return at its front, so the pile refills during play. Hands live in CardsData and store
 * catalogue ids, which Card() resolves to colour and value. PlayCard and DrawCard leave the turn
 * alone; the caller follows them with TriggerNextTurn when the move ends the turn.
 */
#include "game/game_table.h"

#include <algorithm>

#include "game/start_game.h"

namespace vesk {

namespace {

constexpr int kCardsPerHand = 7;

}  // namespace

// The pointer refers into usersOrder, so it must not be kept across StartGame, which replaces that
// vector.
GamePlayer* GameTable::Seat(int index) {
  return index >= 0 && index < static_cast<int>(usersOrder.size()) ? &usersOrder[index] : nullptr;
}

const GamePlayer* GameTable::Seat(int index) const {
  return index >= 0 && index < static_cast<int>(usersOrder.size()) ? &usersOrder[index] : nullptr;
}

int GameTable::SeatOf(std::uint32_t uid) const {
  for (std::size_t i = 0; i < usersOrder.size(); ++i) {
    if (usersOrder[i].AgoraId == uid) return static_cast<int>(i);
  }
  return kNoSeat;
}

void GameTable::StartGame(std::vector<GamePlayer> seats, std::vector<std::int32_t> deck,
                          std::size_t firstTurnSeat) {
  cardsToDrawStack = 0;
  ignoreEffectsForThisTurn = false;
  playerThatHasWonGameIndex = kNoSeat;
  turnIncreaser = 1;
  usersOrder = std::move(seats);
  deckList = QuadrupleDeck(std::move(deck));
  // The remainder wraps a large index, such as 5 with 4 seats to seat 1; the empty check prevents
  // a remainder by zero.
  if (!usersOrder.empty()) PrepareGame(firstTurnSeat % usersOrder.size());
}

std::optional<std::int32_t> GameTable::TakeTopCard() {
  if (deckList.empty()) return std::nullopt;
  const std::int32_t id = deckList.back();
  deckList.pop_back();
  return id;
}

void GameTable::PrepareGame(std::size_t indexOfFirstTurn) {
  const std::size_t seats = usersOrder.size();
  for (std::size_t k = 0; k < seats; ++k) {
    // With four seats and a first turn of 2, the blocks go to seats 2, 3, 0, 1.
    GamePlayer& seat = usersOrder[(indexOfFirstTurn + k) % seats];
    seat.CardsData.clear();
    seat.CardCount = 0;
    for (int n = 0; n < kCardsPerHand; ++n) {
      const auto id = TakeTopCard();
      if (!id) break;
      ++seat.CardCount;
      seat.CardsData.push_back(*id);
    }
  }
  // A pile of action cards alone would turn for ever; one pass round it is enough.
  for (std::size_t turned = 0;
       turned < deckList.size() && !IsNumberValue(Card(deckList.back()).Value); ++turned) {
    // Removing and reinserting keeps the size constant, so the loop bound stays at one pass. A
    // skip above a draw2 goes under first, then the draw2 goes beneath it.
    const std::int32_t top = deckList.back();
    deckList.pop_back();
    deckList.insert(deckList.begin(), top);
  }
  // The opening card leaves the pile and does not go back, unlike cards played later.
  if (const auto first = TakeTopCard()) lastCardPlayed = Card(*first);
  currentTurnIndex = static_cast<int>(indexOfFirstTurn);
  drawsThisTurn = 0;
}

// Counts CardsData because CardCount can lag behind it on the device that drew the cards.
std::int32_t GameTable::SeatCardCount(std::size_t seat) const {
  return static_cast<std::int32_t>(usersOrder[seat].CardsData.size());
}

TurnResult GameTable::TriggerNextTurn() {
  if (usersOrder.empty()) return TurnResult::NO_GAME;
  for (std::size_t seat = 0; seat < usersOrder.size(); ++seat) {
    // Scans every seat, not just the one that moved; with several empty hands the lowest index
    // wins.
    if (SeatCardCount(seat) <= 0) {
      playerThatHasWonGameIndex = static_cast<int>(seat);
      return TurnResult::WINNER;
    }
  }
  currentTurnIndex = NextTurnIndex(currentTurnIndex, turnIncreaser, usersOrder.size());
  drawsThisTurn = 0;
  return TurnResult::NEXT_SEAT;
}

int GameTable::HandIndexOf(int seat, std::int32_t cardId) const {
  const GamePlayer* player = Seat(seat);
  // The id check must precede Card(cardId) below, which does not check its range.
  if (player == nullptr || !IsCatalogueId(cardId)) return -1;
  const std::vector<std::int32_t>& hand = player->CardsData;
  const CardModel& model = Card(cardId);
  // Played faces go back into the pile, so a hand may hold faces as well as black cards. For id
  // 109, the first draw4 is taken, whether it is 102 or 111.
  const auto found =
      IsBlackValue(model.Value)
          ? std::find_if(hand.begin(), hand.end(),
                         [&](std::int32_t id) { return Card(id).Value == model.Value; })
          : std::find(hand.begin(), hand.end(), cardId);
  return found == hand.end() ? -1 : static_cast<int>(found - hand.begin());
}

void GameTable::PlayCard(std::int32_t cardId) {
  // Needs a current seat that holds the card: a HandIndexOf of -1 would erase before the start of
  // the hand. ApplyMove checks both first.
  GamePlayer& seat = *CurrentTurn();
  seat.CardsData.erase(seat.CardsData.begin() + HandIndexOf(currentTurnIndex, cardId));
  --seat.CardCount;
  lastCardPlayed = Card(cardId);
  // A fresh card's effect is live again.
  ignoreEffectsForThisTurn = false;
  const std::string& value = lastCardPlayed.Value;
  if (value == "reverse") {
    turnIncreaser = -turnIncreaser;
  } else if (value == "draw2") {
    cardsToDrawStack += 2;
  } else if (value == "draw4") {
    cardsToDrawStack += 4;
  }
  // Every card that lands is recycled at once, a black card as its face.
  deckList.insert(deckList.begin(), cardId);
}

std::optional<std::int32_t> GameTable::DrawCard(int seat) {
  GamePlayer* player = Seat(seat);
  if (player == nullptr) return std::nullopt;
  const auto id = TakeTopCard();
  if (!id) return std::nullopt;
  player->CardsData.push_back(*id);
  ++player->CardCount;
  return id;
}

}  // namespace vesk
