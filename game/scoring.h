#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/card_catalogue.h"
#include "game/game_player.h"

namespace vesk {

// The points left in a hand: number cards by face value, action cards 20,
// black cards and their faces 40. Every device holds every hand, so every
// device counts the same.
std::int32_t CalculateLocalPlayerHandScore(const GamePlayer& player,
                                           const std::vector<CardModel>& listOfCards,
                                           const PointTable& valueOfCards);

// The seats in the order the points count visits them: from the seat after
// the winner round the table, ending at the winner's seat, where the count is
// over. Four seats with the winner at 1 give 2, 3, 0, 1.
std::vector<std::size_t> PointsCountOrder(std::size_t seatCount, std::size_t winnerIndex);

// Positions of `scores` ranked highest first; equal scores keep their order.
std::vector<std::size_t> RankScores(const std::vector<std::int32_t>& scores);

// "+" and the points: a loser's points and the winner's running prize.
std::string PointsGainText(std::int32_t points);
// A player's name on the podium and in the game list.
std::string LeaderboardNameText(std::string_view name);
// Points on the podium and in the game list.
std::string LeaderboardPointsText(std::int32_t points);
// The first text of the game list row at `position` (from 0): "Game 1", ...
std::string GameListLabelText(std::size_t position);
// "After 1 Game", "After 2 Games".
std::string GamesCounterText(std::int32_t gamesPlayed);

}  // namespace vesk
