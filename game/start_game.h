#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A room holds five players at most, so a game never has more seats.
inline constexpr std::size_t kMaxSeats = 5;

// A uniform index in [0, count); the device's engine generator drives it so a
// seeded device shuffles the same way every time.
using RandomIndex = std::function<int(int count)>;

// The owner's shuffle: 108 draws from a pool holding the ids 0..107 in order;
// each drawn id leaves the pool. Bottom card first, top card (dealt first) last.
std::vector<std::int32_t> ShuffleDeck(const RandomIndex& randomIndex);

// The seats and deck a "StartGame" move carries.
struct StartGameInfos {
  // Video uids in the cyclic turn order.
  std::vector<std::uint32_t> seats;
  // The 108 deck ids, bottom card first.
  std::vector<std::int32_t> deck;
};

// "1001,2002,3003-" followed by the deck ids, all in decimal, comma separated.
std::string BuildStartGameInfos(const StartGameInfos& infos);

// Reads a "StartGame" Infos text. Seat items that do not read as a uid seat
// uid 0 and deck items that do not read as a number are skipped, as the owner
// never writes either. Every device refuses the same texts, and a refused
// start sets up no game: a text without "-", without seats, with more than
// five seats or a repeated seat uid, or whose deck ids are not exactly 0..107
// once each (fewer than 108, a repeat, an id outside the deck) would leave
// seats or cards no table can hold. `error` then says why.
std::optional<StartGameInfos> ParseStartGameInfos(std::string_view text, std::string& error);

// Appends the first 108 ids three more times: the pile holds 432 cards, the
// shuffled order repeated four times. Expects the 108 shuffled ids.
std::vector<std::int32_t> QuadrupleDeck(std::vector<std::int32_t> deck);

}  // namespace vesk
