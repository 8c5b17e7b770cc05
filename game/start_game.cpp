/*
 * Shuffles the deck, writes seats and deck as the text of a start move, and reads such a text
 * back. Reading splits at the first dash, converts the comma separated items, then checks seats
 * and deck before it returns anything. Building does no checks, so the rules on seats and ids are
 * enforced on the reading side.
 */
#include "game/start_game.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <numeric>

#include "game/card_catalogue.h"

namespace vesk {

namespace {

// Accepts a text only when the whole of it is a number that fits the type: an empty text, "12a", a
// leading space or an overflow gives nullopt, and so does "-1" for an unsigned type.
template <typename Number>
std::optional<Number> ReadNumber(std::string_view text) {
  Number value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Gives at least one item, and keeps empty ones: "1,,2" gives "1", "" and "2". The views point
// into `text`, which must outlive them.
std::vector<std::string_view> SplitAtCommas(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // For the last item comma is npos, and substr cuts the oversized length at the end of the
    // text.
    items.push_back(text.substr(start, comma - start));
    if (comma == std::string_view::npos) return items;
    start = comma + 1;
  }
}

template <typename Number>
void AppendJoined(std::string& out, const std::vector<Number>& numbers) {
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(numbers[i]);
  }
}

// Empty when `deck` holds each of the ids 0..107 exactly once.
std::string DeckProblem(const std::vector<std::int32_t>& deck) {
  std::vector<bool> seen(kDeckSize, false);
  for (std::int32_t id : deck) {
    // The range check has to come before the id is used as an index into `seen`.
    if (id < 0 || id >= kDeckSize) return "card id " + std::to_string(id) + " is not a deck card";
    if (seen[id]) return "card id " + std::to_string(id) + " repeats";
    seen[id] = true;
  }
  // No id is out of range or repeated by now, so the size can only be too small, and 108 ids means
  // each is there once.
  if (deck.size() != kDeckSize) {
    return "the deck holds " + std::to_string(deck.size()) + " cards, not " +
           std::to_string(kDeckSize);
  }
  return {};
}

}  // namespace

std::vector<std::int32_t> ShuffleDeck(const RandomIndex& randomIndex) {
  std::vector<std::int32_t> pool(kDeckSize);
  std::iota(pool.begin(), pool.end(), 0);
  std::vector<std::int32_t> deck;
  deck.reserve(kDeckSize);
  while (!pool.empty()) {
    // randomIndex must stay below the current pool size, which shrinks by one per draw. Erasing
    // keeps the rest in order, so drawing index 0 every time gives 0, 1, 2 and so on.
    const auto at = pool.begin() + randomIndex(static_cast<int>(pool.size()));
    deck.push_back(*at);
    pool.erase(at);
  }
  return deck;
}

std::string BuildStartGameInfos(const StartGameInfos& infos) {
  std::string text;
  AppendJoined(text, infos.seats);
  text += '-';
  AppendJoined(text, infos.deck);
  return text;
}

std::optional<StartGameInfos> ParseStartGameInfos(std::string_view text, std::string& error) {
  // Only the first dash separates; in "1001,2002-5,-3" the deck item "-3" reads as a number and
  // DeckProblem refuses it.
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    error = "no \"-\" between seats and deck";
    return std::nullopt;
  }
  const std::string_view seatPart = text.substr(0, dash);
  if (seatPart.empty()) {
    error = "no seats";
    return std::nullopt;
  }
  StartGameInfos infos;
  for (std::string_view item : SplitAtCommas(seatPart)) {
    // One unreadable item becomes uid 0, but two of them make 0 repeat and the text is refused
    // below.
    infos.seats.push_back(ReadNumber<std::uint32_t>(item).value_or(0));
  }
  if (infos.seats.size() > kMaxSeats) {
    error = std::to_string(infos.seats.size()) + " seats, more than a room holds";
    return std::nullopt;
  }
  for (auto seat = infos.seats.begin(); seat != infos.seats.end(); ++seat) {
    // Searches only the seats before this one; find returns `seat` itself when none of them is
    // equal.
    if (std::find(infos.seats.begin(), seat, *seat) != seat) {
      error = "seat uid " + std::to_string(*seat) + " repeats";
      return std::nullopt;
    }
  }
  for (std::string_view item : SplitAtCommas(text.substr(dash + 1))) {
    if (auto id = ReadNumber<std::int32_t>(item)) infos.deck.push_back(*id);
  }
  // Also catches skipped items, as they leave the deck short. On success this clears `error`.
  error = DeckProblem(infos.deck);
  if (!error.empty()) return std::nullopt;
  return infos;
}

std::vector<std::int32_t> QuadrupleDeck(std::vector<std::int32_t> deck) {
  // A separate copy is needed because inserting a vector's own range into itself is not allowed. A
  // deck shorter than 108 is repeated whole.
  const std::vector<std::int32_t> shuffled(
      deck.begin(), deck.begin() + std::min<std::ptrdiff_t>(std::ssize(deck), kDeckSize));
  for (int copy = 0; copy < 3; ++copy) deck.insert(deck.end(), shuffled.begin(), shuffled.end());
  return deck;
}

}  // namespace vesk
