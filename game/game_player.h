#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

// One seat of the current game. Every device keeps every seat's hand.
struct GamePlayer {
  // The player's uid in the room's video channel: its identity in the game.
  std::uint32_t AgoraId = 0;
  std::string Name;
  // Raised for every card dealt or drawn by replay, lowered for every card
  // played. This device's own draws leave its own seat's count alone: the local
  // count is the length of CardsData.
  std::int32_t CardCount = 0;
  // Kept false; nothing reads it.
  bool Active = false;
  // The hand, in the order the cards arrived.
  std::vector<std::int32_t> CardsData;

  GamePlayer() = default;
  GamePlayer(std::uint32_t agoraId, std::string name, std::int32_t cardCount, bool active,
             std::vector<std::int32_t> cardsData)
      : AgoraId(agoraId),
        Name(std::move(name)),
        CardCount(cardCount),
        Active(active),
        CardsData(std::move(cardsData)) {}

  bool operator==(const GamePlayer&) const = default;
};

}  // namespace vesk
