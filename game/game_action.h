#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace vesk {

// One entry of a room's move log: the move at index Id of its game.
struct GameAction {
  std::int32_t Id = 0;
  // A card id, 0 or -1 by action.
  std::int32_t CardId = 0;
  // One of the names of the move vocabulary ("StartGame", "PlayCard", ...).
  std::string Action;
  std::string Infos;
  // The writer's replay flag when it wrote the move; readers ignore it.
  bool InProgress = false;

  GameAction() = default;
  GameAction(std::int32_t id, std::int32_t cardId, std::string action, std::string infos)
      : Id(id), CardId(cardId), Action(std::move(action)), Infos(std::move(infos)) {}

  bool operator==(const GameAction&) const = default;
};

}  // namespace vesk
