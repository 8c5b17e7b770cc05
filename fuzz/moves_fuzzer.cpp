// A move log as any member may have written it, replayed on one table the
// way every device replays it, with what the rules keep for any log checked
// after every move.
//
// Input: the first line is the "AgoraID" of the owner's player entry (empty:
// the owner has none); every further line is one move, "Action CardId Infos".

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "game/apply_move.h"
#include "game/card_catalogue.h"
#include "game/game_table.h"
#include "game/rules.h"
#include "game/start_game.h"

namespace vesk {
namespace {

using fuzz::Check;

// The pile is the deck four times over.
constexpr std::size_t kCardsInPlay = 4 * kDeckSize;

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    lines.push_back(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// The text up to the first space, and the rest after it.
std::pair<std::string_view, std::string_view> Word(std::string_view text) {
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return {text, {}};
  return {text.substr(0, space), text.substr(space + 1)};
}

GameAction DecodeMove(std::string_view line) {
  const auto [action, afterAction] = Word(line);
  const auto [cardText, infos] = Word(afterAction);
  std::int32_t cardId = 0;  // what does not start with a number is card 0
  std::from_chars(cardText.data(), cardText.data() + cardText.size(), cardId);
  return GameAction(0, cardId, std::string(action), std::string(infos));
}

// What a card counts as when cards are counted: a black card and the faces
// it is played as are one kind (a face goes to the pile for the black card it
// was), any other card its colour and value. Kinds are numbered by catalogue
// id: the kind of card id is KindOf()[id].
const std::vector<std::size_t>& KindOf() {
  static const std::vector<std::size_t> kinds = [] {
    std::vector<std::string> names;
    std::vector<std::size_t> made;
    for (const CardModel& card : CardCatalogue()) {
      const std::string name = IsBlackValue(card.Value) ? card.Value : card.Color + " " + card.Value;
      const auto known = std::find(names.begin(), names.end(), name);
      made.push_back(static_cast<std::size_t>(known - names.begin()));
      if (known == names.end()) names.push_back(name);
    }
    return made;
  }();
  return kinds;
}

using KindCounts = std::vector<std::size_t>;

// Each kind four times for every card of it in the deck.
const KindCounts& KindsInPlay() {
  static const KindCounts counts = [] {
    KindCounts made(kCatalogueSize, 0);
    for (std::int32_t id = 0; id < kDeckSize; ++id) made[KindOf()[id]] += 4;
    return made;
  }();
  return counts;
}

// A dealt table. The card turned at the deal never goes back to the pile
// (every card played after it is recycled as it lands), so it is counted
// apart: `opening`.
void CheckDealtTable(const GameTable& table, std::size_t opening) {
  const std::size_t seats = table.usersOrder.size();
  Check(seats >= 1 && seats <= kMaxSeats, "one to five seats");
  for (std::size_t i = 0; i < seats; ++i) {
    Check(table.SeatOf(table.usersOrder[i].AgoraId) == static_cast<int>(i), "one seat per uid");
  }
  Check(table.Seat(table.currentTurnIndex) != nullptr, "the turn is a seat's");
  Check(table.turnIncreaser == 1 || table.turnIncreaser == -1, "play goes one seat at a time");
  Check(table.cardsToDrawStack >= 0, "the stack holds no negative draw");
  Check(IsCatalogueId(table.lastCardPlayed.Id) &&
            table.lastCardPlayed == table.Card(table.lastCardPlayed.Id),
        "the card on the table is a catalogue card");
  if (table.playerThatHasWonGameIndex != kNoSeat) {
    const GamePlayer* winner = table.Seat(table.playerThatHasWonGameIndex);
    Check(winner != nullptr && winner->CardsData.empty(), "the winner holds no card");
  }

  KindCounts kinds(kCatalogueSize, 0);
  ++kinds[opening];
  std::size_t cards = 1;
  auto count = [&](std::int32_t id) {
    Check(IsCatalogueId(id), "every card held or piled is a catalogue card");
    ++kinds[KindOf()[id]];
    ++cards;
  };
  for (const GamePlayer& seat : table.usersOrder) {
    Check(seat.CardCount == static_cast<std::int32_t>(seat.CardsData.size()),
          "a seat's count is its hand");
    std::for_each(seat.CardsData.begin(), seat.CardsData.end(), count);
  }
  std::for_each(table.deckList.begin(), table.deckList.end(), count);
  Check(cards == kCardsInPlay, "the cards in play are 108 x 4");
  Check(kinds == KindsInPlay(), "every kind of card is in play as often as it was dealt");
}

// What one applied move did, against the table before it.
void CheckOutcome(const GameTable& before, const GameTable& after, const MoveOutcome& outcome) {
  if (outcome.action == MoveAction::START_GAME) {
    Check(outcome.seat == after.currentTurnIndex, "the first turn is the start's");
    Check(IsNumberValue(after.lastCardPlayed.Value), "a game opens on a number card");
    return;
  }
  Check(outcome.seat == before.currentTurnIndex, "the move is the current seat's");
  const std::vector<std::int32_t>& pile = before.deckList;
  Check(outcome.cardsDrawn.size() <= pile.size() &&
            std::equal(outcome.cardsDrawn.begin(), outcome.cardsDrawn.end(), pile.rbegin()),
        "the cards drawn come off the top of the pile");
  if (outcome.action == MoveAction::PLAY_CARD) {
    Check(outcome.cardPlayed == after.lastCardPlayed.Id, "the card played is on the table");
  }
  if (outcome.winner != kNoSeat) {
    Check(outcome.winner == outcome.seat && after.currentTurnIndex == outcome.seat,
          "the game is won by the seat that emptied its hand, and the turn stays");
  } else if (outcome.turnPassed) {
    Check(after.currentTurnIndex == outcome.nextSeat, "the turn passes to the next seat");
  } else {
    Check(after.currentTurnIndex == before.currentTurnIndex, "a draw keeps the turn");
  }
}

// What the rules let the current seat do, a device applies; the one exception
// is a black card named by its own id, which is written as its chosen face.
void CheckLegalIsApplied(const GameTable& table, const GameAction& move) {
  if (!table.InPlay()) return;
  StartOfTurn(table, table.currentTurnIndex);
  for (int seat = kNoSeat; seat <= static_cast<int>(kMaxSeats); ++seat) Legal(table, seat, move);
  if (!Legal(table, table.currentTurnIndex, move)) return;
  if (move.Action == MoveActionName(MoveAction::PLAY_CARD) &&
      table.Card(move.CardId).Color == "black") {
    return;
  }
  GameTable copy = table;
  Check(ApplyMove(copy, move).applied, "a legal move is applied");
}

}  // namespace
}  // namespace vesk

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vesk;
  const std::vector<std::string_view> lines =
      Lines(std::string_view(reinterpret_cast<const char*>(data), size));
  if (lines.empty()) return 0;
  const std::optional<std::string_view> owner =
      lines[0].empty() ? std::nullopt : std::optional<std::string_view>(lines[0]);

  GameTable table;
  std::size_t opening = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const GameAction move = DecodeMove(lines[i]);
    CheckLegalIsApplied(table, move);
    const GameTable before = table;
    const MoveOutcome outcome = ApplyMove(table, move, owner);
    if (!outcome.applied) {
      Check(!outcome.skipReason.empty(), "a skipped move says why");
      Check(table == before, "a skipped move changes nothing");
      continue;
    }
    if (outcome.action == MoveAction::START_GAME) opening = KindOf()[table.lastCardPlayed.Id];
    CheckOutcome(before, table, outcome);
    CheckDealtTable(table, opening);
  }
  return 0;
}
