#include "game/game_table.h"

#include <algorithm>

#include "game/card_catalogue.h"
#include "game/start_game.h"

namespace vesk {

namespace {

constexpr int kCardsPerHand = 7;

// The card of `hand` that playing `model` takes out of it (see PlayCard).
auto PlayedCardInHand(const std::vector<std::int32_t>& hand, const CardModel& model,
                      const GameTable& table) {
  if (IsBlackValue(model.Value)) {
    return std::find_if(hand.begin(), hand.end(),
                        [&](std::int32_t id) { return table.Card(id).Value == model.Value; });
  }
  return std::find(hand.begin(), hand.end(), model.Id);
}

}  // namespace

GamePlayer* GameTable::Seat(int index) {
  return index >= 0 && index < static_cast<int>(usersOrder.size()) ? &usersOrder[index] : nullptr;
}

const GamePlayer* GameTable::Seat(int index) const {
  return index >= 0 && index < static_cast<int>(usersOrder.size()) ? &usersOrder[index] : nullptr;
}

void GameTable::ResetTurn() {
  turnIncreaser = 1;
  currentTurnIndex = kNoSeat;
}

void GameTable::StartGame(std::vector<GamePlayer> seats, std::vector<std::int32_t> deck,
                          std::uint32_t userUid, std::size_t firstTurnSeat) {
  cardsToDrawStack = 0;
  ignoreEffectsForThisTurn = false;
  limitedToValue.clear();
  playerThatHasWonGameIndex = kNoSeat;
  const std::size_t shift = PlayerOrderShift(seats, userUid);
  usersOrder = AdjustPlayerOrder(std::move(seats), userUid);
  // A device that is not seated watches: it has no seat of its own, whatever
  // it had in an earlier game.
  const auto local = std::find_if(usersOrder.begin(), usersOrder.end(),
                                  [&](const GamePlayer& seat) { return seat.AgoraId == userUid; });
  localPlayerIndex =
      local == usersOrder.end() ? kNoSeat : static_cast<int>(local - usersOrder.begin());
  deckList = QuadrupleDeck(std::move(deck));
  if (!usersOrder.empty()) PrepareGame((firstTurnSeat + shift) % usersOrder.size());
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
    GamePlayer& seat = usersOrder[(indexOfFirstTurn + k) % seats];
    seat.CardsData.clear();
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
    const std::int32_t top = deckList.back();
    deckList.pop_back();
    deckList.insert(deckList.begin(), top);
  }
  if (const auto first = TakeTopCard()) lastCardPlayed = Card(*first);
  currentTurnIndex = static_cast<int>(indexOfFirstTurn);
}

std::int32_t GameTable::SeatCardCount(std::size_t seat) const {
  const GamePlayer& player = usersOrder[seat];
  return static_cast<int>(seat) == localPlayerIndex
             ? static_cast<std::int32_t>(player.CardsData.size())
             : player.CardCount;
}

TurnResult GameTable::TriggerNextTurn() {
  limitedToValue.clear();
  if (usersOrder.empty()) return TurnResult::NO_GAME;
  const int next = NextTurnIndex(currentTurnIndex, turnIncreaser, usersOrder.size());
  for (std::size_t seat = 0; seat < usersOrder.size(); ++seat) {
    if (SeatCardCount(seat) <= 0) {
      playerThatHasWonGameIndex = static_cast<int>(seat);
      return TurnResult::WINNER;
    }
  }
  currentTurnIndex = next;
  return TurnResult::NEXT_SEAT;
}

bool GameTable::CanBePlayed(const CardModel& model, bool userTriggered,
                            engine::Vec3 position) const {
  if (position.y < kLowestPlayHeight) return false;
  if (!limitedToValue.empty()) {
    if (model.Value != limitedToValue) return false;
    if (!userTriggered) return true;
  } else if (!userTriggered) {
    return true;
  }
  return model.Color == lastCardPlayed.Color || model.Value == lastCardPlayed.Value ||
         model.Color == "black";
}

bool GameTable::UserHasCardsWithValue(std::string_view value) const {
  const GamePlayer* local = LocalPlayer();
  if (local == nullptr) return false;
  return std::any_of(local->CardsData.begin(), local->CardsData.end(),
                     [&](std::int32_t id) { return Card(id).Value == value; });
}

bool GameTable::HasPlayableCard() const {
  const GamePlayer* local = LocalPlayer();
  if (local == nullptr) return false;
  return std::any_of(local->CardsData.begin(), local->CardsData.end(), [&](std::int32_t id) {
    return CanBePlayed(Card(id), true, kHandCheckPosition);
  });
}

TurnStart GameTable::TurnWasActivated() {
  limitedToValue.clear();
  if (!ignoreEffectsForThisTurn) {
    const std::string& value = lastCardPlayed.Value;
    if (value == "draw2" || value == "draw4") {
      if (!UserHasCardsWithValue(value)) return TurnStart::TAKE_STACK;
      limitedToValue = value;
      return TurnStart::ANSWER_STACK;
    }
    if (value == "skip") return TurnStart::SKIPPED;
  }
  return HasPlayableCard() ? TurnStart::PLAY : TurnStart::DRAW_AUTOMATICALLY;
}

std::optional<std::string> GameTable::PlayProblem(std::int32_t cardId, bool userTriggered) const {
  const GamePlayer* seat = CurrentTurn();
  if (seat == nullptr) return "no game is set up on this table";
  if (!IsCatalogueId(cardId)) return "card id " + std::to_string(cardId) + " is not a card";
  const CardModel& model = Card(cardId);
  if (!userTriggered && model.Color == "black") {
    return "card " + std::to_string(cardId) + " is black, not the face of a chosen colour";
  }
  if (PlayedCardInHand(seat->CardsData, model, *this) == seat->CardsData.end()) {
    return "seat " + std::to_string(seat->AgoraId) + " does not hold card " +
           std::to_string(cardId);
  }
  return std::nullopt;
}

std::optional<std::string> GameTable::CheckReplayedMove(MoveAction action,
                                                        std::int32_t cardId) const {
  if (action == MoveAction::START_GAME) return std::nullopt;
  if (action == MoveAction::PLAY_CARD) return PlayProblem(cardId, false);
  if (CurrentTurn() == nullptr) return "no game is set up on this table";
  return std::nullopt;
}

bool GameTable::PlayCard(std::int32_t cardId, bool userTriggered, engine::Vec3 position) {
  if (userTriggered && !IsLocalTurn()) return false;
  if (PlayProblem(cardId, userTriggered)) return false;
  const CardModel& model = Card(cardId);
  if (!CanBePlayed(model, userTriggered, position)) return false;
  GamePlayer& seat = *CurrentTurn();
  seat.CardsData.erase(PlayedCardInHand(seat.CardsData, model, *this));
  --seat.CardCount;
  lastCardPlayed = model;
  // A fresh card's effect is live again; for a black card this also covers
  // its colour choice.
  ignoreEffectsForThisTurn = false;
  if (model.Value == "reverse") {
    turnIncreaser = -turnIncreaser;
  } else if (model.Value == "draw2") {
    cardsToDrawStack += 2;
  } else if (model.Value == "draw4") {
    cardsToDrawStack += 4;
  }
  return true;
}

std::optional<CardModel> GameTable::ChooseColor(std::string_view color) {
  const auto face = FaceId(lastCardPlayed.Value, color);
  if (!face) return std::nullopt;
  lastCardPlayed = Card(*face);
  RecycleToBottom(*face);
  return lastCardPlayed;
}

std::optional<std::int32_t> GameTable::DrawCard(int seat) {
  GamePlayer* player = Seat(seat);
  if (player == nullptr) return std::nullopt;
  const auto id = TakeTopCard();
  if (!id) return std::nullopt;
  player->CardsData.push_back(*id);
  if (seat != localPlayerIndex) ++player->CardCount;
  return id;
}

std::vector<std::int32_t> GameTable::AcceptDrawingCards() {
  std::vector<std::int32_t> drawn;
  for (std::int32_t i = 0; i < cardsToDrawStack; ++i) {
    if (const auto id = DrawCard(localPlayerIndex)) drawn.push_back(*id);
  }
  cardsToDrawStack = 0;
  return drawn;
}

std::int32_t GameTable::BeginDrawAndSkip(MoveAction action) {
  switch (action) {
    case MoveAction::DRAW_CARDS_AND_SKIP_TURN: {
      ignoreEffectsForThisTurn = true;
      const std::int32_t count = cardsToDrawStack;
      cardsToDrawStack = 0;
      return count;
    }
    case MoveAction::DRAW2_AND_SKIP_TURN:
      ignoreEffectsForThisTurn = true;
      return 2;
    case MoveAction::DRAW4_AND_SKIP_TURN:
      ignoreEffectsForThisTurn = true;
      return 4;
    default:
      return 0;
  }
}

}  // namespace vesk
